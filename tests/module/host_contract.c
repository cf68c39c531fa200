/* The host contract must compile as C, with every size and offset asserted in the headers themselves. */
#include "zyra/host.h"
#include "zyra/propattr.h"

static const zyra_guid k_rows[] = {ZYRA_HOSTID_01, ZYRA_HOSTID_04, ZYRA_HOSTID_18};

int zyra_host_contract_in_c(void) {
  zyraparam param = {ZYRAFN_MOD_INIT, 0, 0, 0, 0};
  zyrainit_record record = {sizeof(zyrainit_record), 0, 0, ZYRA_REGISTRY_STANDARD_PATH};
  return param.code == ZYRAFN_MOD_INIT && record.host == 0 && k_rows[1].data1 != 0 && sizeof(zyraparam) == 28;
}
