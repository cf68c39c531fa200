/* The attribute record of a property, as the host receives it: range, step, default, attribute
 * words and array information of one property id. Little-endian, 88 bytes, naturally aligned.
 * Valid C and C++. */
#ifndef ZYRA_PROPATTR_H
#define ZYRA_PROPATTR_H

#include <stddef.h>
#include <stdint.h>

#include "zyra/host.h"

typedef struct zyra_propattr {
  int32_t size;        /* 88 */
  int32_t id;          /* the id as asked, with its element and view bits */
  int32_t option;      /* 0 */
  int32_t reserved1;   /* 0 */
  uint32_t attribute;  /* attribute word; 0x08000000 marks more than one element */
  int32_t group;       /* feature group bit */
  int32_t unit;        /* unit code */
  uint32_t attribute2; /* second attribute word */
  double min;
  double max;
  double step;
  double defaultValue;
  int32_t elementCount;  /* 0 below 2 */
  int32_t reserved2;     /* 0 */
  int32_t viewCount;     /* views of a property with per-view copies, else 0 */
  int32_t countPropId;   /* id of the property that counts the elements of an array */
  int32_t arrayBaseId;   /* id of element 0 of an array */
  int32_t elementIdStep; /* id distance between the elements of an array */
} zyra_propattr;

#define ZYRA_PROPATTR_SIZE 88

/* Bits of the attribute word that a host reads. */
#define ZYRA_PROPATTR_READABLE 0x00010000u
#define ZYRA_PROPATTR_WRITABLE 0x00020000u

ZYRA_CONTRACT_ASSERT(sizeof(zyra_propattr) == ZYRA_PROPATTR_SIZE, "zyra_propattr is 88 bytes");
ZYRA_CONTRACT_ASSERT(offsetof(zyra_propattr, attribute) == 16, "zyra_propattr.attribute at 16");
ZYRA_CONTRACT_ASSERT(offsetof(zyra_propattr, min) == 32, "zyra_propattr.min at 32");
ZYRA_CONTRACT_ASSERT(offsetof(zyra_propattr, elementCount) == 64, "zyra_propattr.elementCount at 64");
ZYRA_CONTRACT_ASSERT(offsetof(zyra_propattr, viewCount) == 72, "zyra_propattr.viewCount at 72");
ZYRA_CONTRACT_ASSERT(offsetof(zyra_propattr, elementIdStep) == 84, "zyra_propattr.elementIdStep at 84");

#endif
