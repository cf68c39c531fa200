/* A small bridge library for the loader's tests. It keeps the codes of the requests it receives,
 * answers the init request as the test's option text asks ("firmware", "refuse", "join"), notes the
 * folder that was current then, and offers two channels, three once two were joined. */
#include <string.h>

#include "zyra/bridge.h"
#include "zyra/errors.h"

#if defined(_WIN32)
#include <direct.h>
#define BRGTEST_EXPORT __declspec(dllexport)
#define brgtest_getcwd _getcwd
#else
#include <unistd.h>
#define BRGTEST_EXPORT __attribute__((visibility("default")))
#define brgtest_getcwd getcwd
#endif

/* Channel n gets the handle handle_base + n, so channel 1 is 0x101. The log capacity equals the
   256 entries the tests ask for. */
enum { log_capacity = 256, channels_offered = 2, handle_base = 0x100 };

/* This state lasts as long as the library stays loaded, so a test that holds its own handle can
   read it after the loader has let go. */
static int32_t g_codes[log_capacity];
static int32_t g_count;
static grab_dll_init g_lastInit;
static char g_lastKey[256];
static char g_initDirectory[1024];
static int32_t g_joined;
/* Stays -1 until a pair request arrives; the plain request stores 0, the extended one its own
   kind. */
static int32_t g_pairKind = -1;
static uint64_t g_pairHandles[2];

static int32_t answer_init(grab_dll_init* init) {
  /* Copied before the flags are changed below, so the tests read back what the loader sent,
     without the join flag. */
  memcpy(&g_lastInit, init, sizeof g_lastInit);
  if (brgtest_getcwd(g_initDirectory, sizeof g_initDirectory) == NULL) g_initDirectory[0] = '\0';
  g_lastKey[0] = '\0';
  if (init->key != NULL) {
    strncpy(g_lastKey, init->key, sizeof g_lastKey - 1);
    /* strncpy writes no terminator when the key fills the buffer. */
    g_lastKey[sizeof g_lastKey - 1] = '\0';
  }
  if (init->option != NULL && strcmp(init->option, "firmware") == 0) return ZYRAERR_GRABBERFIRMWARE;
  if (init->option != NULL && strcmp(init->option, "refuse") == 0) return ZYRAERR_NOTSUPPORT;
  /* The answer travels back in the caller's own structure, which is why init is not const. */
  if (init->option != NULL && strcmp(init->option, "join") == 0) init->flags |= GRABINIT_JOINS_CHANNELS;
  return ZYRA_OK;
}

BRGTEST_EXPORT int32_t grabproc(uint64_t handle, void* request) {
  grab_header head;
  /* Every request begins with this header, and its code decides which structure the pointer is
     cast to. */
  memcpy(&head, request, sizeof head);
  /* Once the log is full, further codes are dropped and the count stays at 256. */
  if (g_count < log_capacity) g_codes[g_count++] = head.code;
  (void)handle;
  switch (head.code) {
    case GRABREQ_DLL_INIT:
      return answer_init((grab_dll_init*)request);
    case GRABREQ_GETVALUE: {
      grab_value* get = (grab_value*)request;
      if (get->item != GRABITEM_CHANNEL_COUNT) return ZYRAERR_NOTSUPPORT;
      get->value = channels_offered + g_joined;
      return ZYRA_OK;
    }
    case GRABREQ_OPEN_CHANNEL: {
      grab_open_channel* open = (grab_open_channel*)request;
      if (open->channel < 0 || open->channel >= channels_offered + g_joined) return ZYRAERR_INVALIDCHANNEL;
      open->handle = (uint64_t)(handle_base + open->channel);
      return ZYRA_OK;
    }
    case GRABREQ_PAIR_CHANNELS: {
      const grab_pair_channels* pair = (const grab_pair_channels*)request;
      g_pairKind = 0;
      g_pairHandles[0] = pair->first_handle;
      g_pairHandles[1] = pair->second_handle;
      /* Never reset, so the third channel, index 2 with handle 0x102, remains until the library is
         unloaded. */
      g_joined = 1;
      return ZYRA_OK;
    }
    case GRABREQ_PAIR_CHANNELS_EX: {
      const grab_pair_channels_ex* pair = (const grab_pair_channels_ex*)request;
      /* Checked before anything is stored, so a refused request leaves the last pair as it was. */
      if (pair->constant != GRAB_PAIR_EX_CONSTANT || pair->count != GRAB_PAIR_CHANNEL_COUNT) return ZYRAERR_NOTSUPPORT;
      g_pairKind = pair->kind;
      g_pairHandles[0] = pair->first_handle;
      g_pairHandles[1] = pair->second_handle;
      g_joined = 1;
      return ZYRA_OK;
    }
    default:
      /* Other requests succeed, the uninit ones included; for those the logged code is what the
         tests look at. */
      return ZYRA_OK;
  }
}

/* What the tests read back through their own handle of the library. */
BRGTEST_EXPORT int32_t brgtest_codes(int32_t* codes, int32_t capacity) {
  /* Copies no more than capacity entries but returns the full count. */
  int32_t n = g_count < capacity ? g_count : capacity;
  memcpy(codes, g_codes, (size_t)n * sizeof *codes);
  return g_count;
}

BRGTEST_EXPORT int32_t brgtest_init_flags(void) { return g_lastInit.flags; }
BRGTEST_EXPORT int32_t brgtest_init_host_value(void) { return g_lastInit.host_value; }
BRGTEST_EXPORT const char* brgtest_init_key(void) { return g_lastKey; }
BRGTEST_EXPORT int32_t brgtest_pair_kind(void) { return g_pairKind; }
/* The first handle goes into the upper 16 bits: 0x100 and 0x101 give 0x1000101. */
BRGTEST_EXPORT int32_t brgtest_pair_handles(void) { return (int32_t)(g_pairHandles[0] << 16 | g_pairHandles[1]); }
BRGTEST_EXPORT const char* brgtest_init_directory(void) { return g_initDirectory; }
