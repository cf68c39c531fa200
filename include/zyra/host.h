/* The contract between a host and the module: the one entry `zyraproc`, its parameter block, the
 * function codes, the init records with their option codes and host identifiers, and the trace
 * object a host may register. Everything here is packed as the host lays it out; the sizes and
 * offsets are asserted below so that a change shows at compile time. Valid C and C++. */
#ifndef ZYRA_HOST_H
#define ZYRA_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "zyra/errors.h"

#ifdef __cplusplus
#define ZYRA_CONTRACT_ASSERT(cond, why) static_assert(cond, why)
#else
#define ZYRA_CONTRACT_ASSERT(cond, why) _Static_assert(cond, why)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Answered by `zyraproc` for a null parameter block: the version of this interface. */
#define ZYRA_INTERFACE_VERSION 0x03000000

/* The host's request record. A null camera handle addresses the module, any other handle one open
 * camera (the address that ZYRAFN_MOD_OPENCAMERA handed out). `buf2` carries a second pointer, a
 * record or wait handle, or a 32-bit extra argument in its low half, by code. */
#pragma pack(push, 4)
typedef struct zyraparam {
  int32_t code;    /* ZYRAFN_* */
  int32_t arg;     /* index, property id, option or mode, by code */
  void* buf;       /* the caller's buffer or request block */
  int32_t bufsize; /* bytes at buf */
  void* buf2;      /* unaligned: starts at byte 20 */
} zyraparam;
#pragma pack(pop)

ZYRA_CONTRACT_ASSERT(sizeof(zyraparam) == 28, "zyraparam is 28 bytes");
ZYRA_CONTRACT_ASSERT(offsetof(zyraparam, buf) == 8, "zyraparam.buf at 8");
ZYRA_CONTRACT_ASSERT(offsetof(zyraparam, bufsize) == 16, "zyraparam.bufsize at 16");
ZYRA_CONTRACT_ASSERT(offsetof(zyraparam, buf2) == 20, "zyraparam.buf2 at 20");

/* The exported entry. Every result is a ZYRAERR_* code or a non-negative answer. */
typedef int32_t (*zyraproc_function)(void* handle, zyraparam* param);

/* ---- Function codes --------------------------------------------------------------------------- */

/* Module requests, sent with a null handle. */
#define ZYRAFN_MOD_SETTRACESINKS 0x0FFF /* buf: a zyratrace_object; arg: its flag word (ZYRATRACE_FLAG_*) */
#define ZYRAFN_GETLASTERROR 0x1311      /* buf receives "0x%08X: zyradig.dll: text" (module), or nothing (camera) */
#define ZYRAFN_MOD_ENUMERATE 0x2000     /* buf: enumeration option text or null; cameras see API value 3200 */
#define ZYRAFN_MOD_UNINIT 0x2001
#define ZYRAFN_MOD_OPENCAMERA 0x2002  /* arg: camera index; buf receives the camera handle (8 bytes) */
#define ZYRAFN_MOD_INIT 0x2004        /* buf: init option text, "key=value|..." */
#define ZYRAFN_MOD_ENUMERATEEX 0x2005 /* buf: enumeration block or null; cameras see API value 4000 */
#define ZYRAFN_MOD_INITEX 0x2006      /* buf: a zyrainit_record */
#define ZYRAFN_MOD_UNINIT_ALT 0x2402
#define ZYRAFN_MOD_GETPROXY 0x2403 /* buf receives the record and wait object (8 bytes) */

/* Camera texts, read with ZYRAFN_PROP_GETVALUE into a character buffer; a camera answers them
 * also while it is not open. */
#define ZYRASTR_BUS 0x04000101
#define ZYRASTR_CAMERAID 0x04000102
#define ZYRASTR_VENDOR 0x04000103
#define ZYRASTR_MODEL 0x04000104
#define ZYRASTR_CAMERAVERSION 0x04000105
#define ZYRASTR_DRIVERVERSION 0x04000106

/* Module values read with ZYRAFN_PROP_GETVALUE and a null handle. */
#define ZYRA_MODVALUE_CAMERACOUNT 0x000F0010 /* int32: the number of cameras found */

/* Extension calls. */
#define ZYRAFN_EXT_GETCOUNT 0x0200
#define ZYRAFN_EXT_SET 0x0201
#define ZYRAFN_EXT_GET 0x0202
#define ZYRAFN_EXT_SETGET 0x0203
#define ZYRAFN_EXT_GETIDS 0x0204
#define ZYRAFN_EXT_FIRETRIGGER 0x0400
#define ZYRAFN_EXT_GETPROPARRAY 0x0401

/* Private requests of the camera views. */
#define ZYRAFN_VIEW_QUEUESERIALTEXT 0x0300
#define ZYRAFN_VIEW_ADDLISTENERS 0x0301
#define ZYRAFN_VIEW_REMOVELISTENERS 0x0302
#define ZYRAFN_VIEW_SERIALBINARY 0x0FFA
#define ZYRAFN_VIEW_COMMITPROPERTIES 0x0FFB
#define ZYRAFN_VIEW_RELOADBACKFOCUS 0x0FFC
#define ZYRAFN_VIEW_SERIALTEXT 0x0FFE

/* Older fixed-function camera calls. */
#define ZYRAFN_LEGACY_ALLOCFRAME 0x1301
#define ZYRAFN_LEGACY_ATTACHBUFFER 0x1302
#define ZYRAFN_LEGACY_CAPTURE 0x1303
#define ZYRAFN_LEGACY_CLOSE 0x1304
#define ZYRAFN_LEGACY_FREEFRAME 0x1306
#define ZYRAFN_LEGACY_GETBINNING 0x1307
#define ZYRAFN_LEGACY_GETFRAMESIZE 0x1308
#define ZYRAFN_LEGACY_GETBITSTYPE 0x1309
#define ZYRAFN_LEGACY_GETCAPABILITY 0x130A
#define ZYRAFN_LEGACY_GETFRAMEBYTES 0x130B
#define ZYRAFN_LEGACY_GETDATARANGE 0x130C
#define ZYRAFN_LEGACY_GETIMAGESIZE 0x130D
#define ZYRAFN_LEGACY_GETDATATYPE 0x130E
#define ZYRAFN_LEGACY_GETEXPOSURE 0x130F
#define ZYRAFN_LEGACY_GETFRAMECOUNT 0x1310
#define ZYRAFN_LEGACY_GETSTRING 0x1312
#define ZYRAFN_LEGACY_GETSTATUS 0x1313
#define ZYRAFN_LEGACY_GETSTRING_ALT 0x1314
#define ZYRAFN_LEGACY_GETTRANSFERINFO 0x1315
#define ZYRAFN_LEGACY_GETTRIGGERMODE 0x1316
#define ZYRAFN_LEGACY_GETTRIGGERPOLARITY 0x1317
#define ZYRAFN_LEGACY_IDLE 0x1318
#define ZYRAFN_LEGACY_LOCKBITS 0x131A
#define ZYRAFN_LEGACY_LOCKDATA 0x131B
#define ZYRAFN_LEGACY_OPEN 0x131C
#define ZYRAFN_LEGACY_PRECAPTURE 0x131D
#define ZYRAFN_LEGACY_GETCHANGEFLAGS 0x131E
#define ZYRAFN_LEGACY_RELEASEBUFFER 0x131F
#define ZYRAFN_LEGACY_SETBINNING 0x1320
#define ZYRAFN_LEGACY_SETBITSINPUTRANGE 0x1321
#define ZYRAFN_LEGACY_SETBITSOUTPUTRANGE 0x1322
#define ZYRAFN_LEGACY_SETBITSTYPE 0x1323
#define ZYRAFN_LEGACY_SETDATATYPE 0x1324
#define ZYRAFN_LEGACY_SETEXPOSURE 0x1325
#define ZYRAFN_LEGACY_SETTRIGGERMODE 0x1326
#define ZYRAFN_LEGACY_SETTRIGGERPOLARITY 0x1327
#define ZYRAFN_LEGACY_UNLOCKBITS 0x132A
#define ZYRAFN_LEGACY_UNLOCKDATA 0x132B
#define ZYRAFN_LEGACY_WAIT 0x132C
#define ZYRAFN_LEGACY_FIRETRIGGER 0x132D

/* Property calls; each has a twin in the 0x24xx family. */
#define ZYRAFN_PROP_GETATTR 0x2040
#define ZYRAFN_PROP_GETVALUE 0x2041
#define ZYRAFN_PROP_SETVALUE 0x2042
#define ZYRAFN_PROP_SETGETVALUE 0x2043
#define ZYRAFN_PROP_QUERYVALUE 0x2044
#define ZYRAFN_PROP_GETVALUETEXT 0x2045
#define ZYRAFN_PROP_GETNAME 0x2046
#define ZYRAFN_PROP_GETNEXTID 0x2047
#define ZYRAFN_PROP_GETATTR_ALT 0x2420
#define ZYRAFN_PROP_GETVALUE_ALT 0x2421
#define ZYRAFN_PROP_SETVALUE_ALT 0x2422
#define ZYRAFN_PROP_SETGETVALUE_ALT 0x2423
#define ZYRAFN_PROP_QUERYVALUE_ALT 0x2424
#define ZYRAFN_PROP_GETNEXTID_ALT 0x2425
#define ZYRAFN_PROP_GETNAME_ALT 0x2426
#define ZYRAFN_PROP_GETVALUETEXT_ALT 0x2427

/* Device, buffer and capture calls. */
#define ZYRAFN_DEV_OPEN 0x2080
#define ZYRAFN_DEV_CLOSE 0x2081
#define ZYRAFN_CAP_ALLOCFRAME 0x2100
#define ZYRAFN_CAP_FREEFRAME 0x2101
#define ZYRAFN_CAP_START 0x2102
#define ZYRAFN_CAP_IDLE 0x2103
#define ZYRAFN_CAP_LOCKRANGE 0x2106
#define ZYRAFN_DEV_OPEN_ALT 0x2413
#define ZYRAFN_DEV_CLOSE_ALT 0x2414
#define ZYRAFN_DEV_GETCAPABILITY 0x2416
#define ZYRAFN_DEV_GETSTRING 0x2417
#define ZYRAFN_WAIT_OPEN 0x2418
#define ZYRAFN_BUF_ALLOC 0x2441
#define ZYRAFN_BUF_ATTACH 0x2442
#define ZYRAFN_BUF_RELEASE 0x2443
#define ZYRAFN_BUF_LOCKRANGE 0x2444
#define ZYRAFN_BUF_UNLOCKRANGE 0x2445
#define ZYRAFN_BUF_LOCKFRAME 0x2448
#define ZYRAFN_BUF_COPYFRAME 0x2449
#define ZYRAFN_BUF_COPYFRAMEINFO 0x2450
#define ZYRAFN_CAP_STATUS 0x2460
#define ZYRAFN_CAP_STARTMODE 0x2461
#define ZYRAFN_CAP_STOP 0x2462
#define ZYRAFN_CAP_FIRETRIGGER 0x2465
#define ZYRAFN_CAP_RECORD 0x2468
#define ZYRAFN_CAP_TRANSFERINFO 0x246F
#define ZYRAFN_DEV_SETDATA 0x2480
#define ZYRAFN_DEV_GETDATA 0x2481

/* Record files and wait handles, sent to the record and wait object of ZYRAFN_MOD_GETPROXY. */
#define ZYRAFN_REC_CREATE 0x24C1
#define ZYRAFN_REC_CREATEW 0x24C2
#define ZYRAFN_REC_CLOSE 0x24C3
#define ZYRAFN_REC_RESUME 0x24C5
#define ZYRAFN_REC_PAUSE 0x24C6
#define ZYRAFN_REC_LOCKFRAME 0x24C8
#define ZYRAFN_REC_COPYFRAME 0x24C9
#define ZYRAFN_REC_WRITEMETA 0x24CA
#define ZYRAFN_REC_GETSTATUS 0x24CB
#define ZYRAFN_REC_READMETA 0x24CC
#define ZYRAFN_REC_READMETABLOCK 0x24CE
#define ZYRAFN_REC_WRITEMETABLOCK 0x24CF
#define ZYRAFN_REC_LOCATEMETA 0x24D0
#define ZYRAFN_REC_COPYFRAMEINFO 0x24D1
#define ZYRAFN_REC_LOCKFRAMEINFO 0x24D2
#define ZYRAFN_WAIT_CLOSE 0x24F2
#define ZYRAFN_WAIT_START 0x24F3
#define ZYRAFN_WAIT_ABORT 0x24F4

/* The record and wait object, and every camera handle, is an object whose first virtual operation
 * takes a parameter block: a host calls it through the object's table, never through `zyraproc`. */
typedef int32_t (*zyraobject_dispatch)(void* object, zyraparam* param);
typedef struct zyraobject_functions {
  zyraobject_dispatch dispatch; /* slot 0 */
} zyraobject_functions;

/* The name block of ZYRAFN_PROP_GETNAME. */
typedef struct zyraprop_name {
  int32_t id;
  int32_t zero; /* must be 0 */
  char* text;   /* receives the property's name */
  int32_t textBytes;
  int32_t reserved;
} zyraprop_name;

/* The value-text block of ZYRAFN_PROP_GETVALUETEXT: the text of one value of a property. */
typedef struct zyraprop_valuetext {
  int32_t id;
  int32_t unused;
  const double* value;
  int32_t option; /* passed to the property's validity check */
  int32_t reserved;
  char* text; /* receives the text */
  int32_t textBytes;
  int32_t reserved2;
} zyraprop_valuetext;

ZYRA_CONTRACT_ASSERT(sizeof(zyraprop_name) == 24 && offsetof(zyraprop_name, textBytes) == 16, "name block");
ZYRA_CONTRACT_ASSERT(sizeof(zyraprop_valuetext) == 40 && offsetof(zyraprop_valuetext, text) == 24 &&
                         offsetof(zyraprop_valuetext, textBytes) == 32,
                     "value-text block");

/* The host frame record of ZYRAFN_BUF_LOCKFRAME and ZYRAFN_BUF_COPYFRAME, 64 bytes. */
typedef struct zyraframe {
  int32_t size;
  int32_t passed; /* passed through unchanged */
  uint32_t option;
  int32_t frame; /* -1: the newest */
  void* data;    /* lock: out; copy: the destination */
  int32_t rowBytes;
  int32_t pixelType; /* out */
  int32_t width;
  int32_t height;
  int32_t left;
  int32_t top;
  int32_t stampSeconds; /* out: the frame's time stamp */
  int32_t stampMicroseconds;
  int32_t frameStamp;  /* out */
  int32_t cameraStamp; /* out */
} zyraframe;
ZYRA_CONTRACT_ASSERT(sizeof(zyraframe) == 64 && offsetof(zyraframe, data) == 16 &&
                         offsetof(zyraframe, stampSeconds) == 48,
                     "host frame record");

/* ZYRAFN_WAIT_OPEN, sent to a camera: a wait handle of its own. */
typedef struct zyrawait_open {
  int32_t size;      /* at least 24 */
  int32_t eventCaps; /* out: the ZYRAEVENT_* bits the camera reports */
  void* handle;      /* out: the wait handle, for ZYRAFN_WAIT_* at the record and wait object */
  int32_t reserved[2];
} zyrawait_open;
ZYRA_CONTRACT_ASSERT(sizeof(zyrawait_open) == 24 && offsetof(zyrawait_open, handle) == 8, "wait open block");

/* ZYRAFN_WAIT_START, with the wait handle in buf2. */
typedef struct zyrawait_start {
  int32_t size;      /* at least 16 */
  int32_t event;     /* out: the event that ended the wait */
  int32_t mask;      /* ZYRAEVENT_* */
  int32_t timeoutMs; /* ZYRAWAIT_FOREVER: no time-out */
} zyrawait_start;
ZYRA_CONTRACT_ASSERT(sizeof(zyrawait_start) == 16, "wait start block");
#define ZYRAWAIT_FOREVER ((int32_t)0x80000000u)

/* Host event bits of the waits. */
#define ZYRAEVENT_FRAMETRANSFERRED 0x1
#define ZYRAEVENT_FRAMEREADY 0x2
#define ZYRAEVENT_CYCLEEND 0x4
#define ZYRAEVENT_EXPOSUREEND 0x8
#define ZYRAEVENT_CAPTURESTOPPED 0x10
#define ZYRAEVENT_FRAMESPUBLISHED 0x20

/* ZYRAFN_REC_CREATE and ZYRAFN_REC_CREATEW, sent to the record and wait object. */
typedef struct zyrarec_create {
  int32_t size; /* at least 48; bytes beyond 64 are not read */
  int32_t reserved;
  void* handle;          /* out: the record handle, for ZYRAFN_CAP_RECORD and ZYRAFN_REC_* */
  const void* path;      /* 8-bit text, or wide text for ZYRAFN_REC_CREATEW */
  const void* extension; /* appended unless the path ends with it; null for none */
  int32_t maxFrames;     /* frames one session may hold, at least 1 */
  int32_t frameTextCapacity;
  int32_t sessionTextCapacity;
  int32_t fileTextCapacity;
  int32_t frameBinaryCapacity;
  int32_t sessionBinaryCapacity;
  int32_t fileBinaryCapacity;
  int32_t reserved2;
} zyrarec_create;
ZYRA_CONTRACT_ASSERT(sizeof(zyrarec_create) == 64 && offsetof(zyrarec_create, maxFrames) == 32, "record create block");

/* IMAGE PIXEL TYPE codes of the frames a host receives and a record file holds. */
#define ZYRA_PIXELTYPE_MONO8 1
#define ZYRA_PIXELTYPE_MONO16 2
#define ZYRA_PIXELTYPE_RGB24 33
#define ZYRA_PIXELTYPE_RGB48 34
#define ZYRA_PIXELTYPE_BGR24 41
#define ZYRA_PIXELTYPE_BGR48 42

/* ZYRAFN_REC_GETSTATUS, sent to the record and wait object with the record handle in buf2: where
 * the open session stands. */
typedef struct zyrarec_status {
  int32_t size; /* at least 32 */
  int32_t sessionIndex;
  int32_t maxFrames;    /* frames the session may hold */
  int32_t newestFrame;  /* the newest frame written, -1 before the first */
  int32_t missedFrames; /* frames the record could not take */
  int32_t flags;        /* ZYRAREC_STATUS_WRITING while frames are written */
  int32_t totalFrames;  /* frames of the whole file */
  int32_t reserved;
} zyrarec_status;
ZYRA_CONTRACT_ASSERT(sizeof(zyrarec_status) == 32 && offsetof(zyrarec_status, missedFrames) == 16,
                     "record status block");
#define ZYRAREC_STATUS_WRITING 0x1

/* ZYRAFN_CAP_TRANSFERINFO: the frames that arrived since the capture started. */
typedef struct zyra_transferinfo {
  int32_t size;        /* at least 16 */
  int32_t kind;        /* ZYRATRANSFER_FRAMES */
  int32_t newestFrame; /* out: -1 before the first */
  int32_t frameCount;  /* out */
} zyra_transferinfo;
ZYRA_CONTRACT_ASSERT(sizeof(zyra_transferinfo) == 16 && offsetof(zyra_transferinfo, frameCount) == 12,
                     "transfer information block");
#define ZYRATRANSFER_FRAMES 0

/* ---- Initialisation ----------------------------------------------------------------------------- */

/* A host identifier: a GUID as Windows lays it out in memory. Its text form is 8-4-4-4-12 hex
 * digits; the fourth group gives data4[0] and data4[1] in text order. */
typedef struct zyra_guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} zyra_guid;
ZYRA_CONTRACT_ASSERT(sizeof(zyra_guid) == 16, "a host identifier is 16 bytes");

/* The host block of ZYRAFN_MOD_INITEX: which host calls and the init option codes it asks for. */
#pragma pack(push, 4)
typedef struct zyrainit_hostblock {
  int32_t size; /* the host's own size word; the module does not read it */
  int32_t reserved[2];
  int32_t optionBytes;     /* bytes of the option array: four a code */
  const int32_t* options;  /* INITOPT_* codes; the list ends at the counted number or at a 0 */
  const zyra_guid* hostId; /* one of the ZYRA_HOSTID_* rows, or null */
} zyrainit_hostblock;

/* The record of ZYRAFN_MOD_INITEX. */
typedef struct zyrainit_record {
  int32_t size; /* the host's own size word; the module does not read it */
  int32_t reserved;
  const zyrainit_hostblock* host; /* null counts as an empty block */
  const char* registryPath;       /* the module's registry key, such as ZYRA_REGISTRY_STANDARD_PATH */
} zyrainit_record;
#pragma pack(pop)

ZYRA_CONTRACT_ASSERT(offsetof(zyrainit_hostblock, optionBytes) == 12, "option bytes at 12");
ZYRA_CONTRACT_ASSERT(offsetof(zyrainit_hostblock, options) == 16, "option array at 16");
ZYRA_CONTRACT_ASSERT(offsetof(zyrainit_hostblock, hostId) == 24, "host identifier at 24");
ZYRA_CONTRACT_ASSERT(sizeof(zyrainit_hostblock) == 32, "the host block is 32 bytes");
ZYRA_CONTRACT_ASSERT(offsetof(zyrainit_record, host) == 8, "host block at 8");
ZYRA_CONTRACT_ASSERT(offsetof(zyrainit_record, registryPath) == 16, "registry path at 16");
ZYRA_CONTRACT_ASSERT(sizeof(zyrainit_record) == 24, "the init record is 24 bytes");

/* The registry key of a standard installation; its bridge interfaces are the subkeys of "Modules". */
#define ZYRA_REGISTRY_STANDARD_PATH "HKLM\\Software\\Vantrel\\ZYRA\\Modules\\DIGITAL"

/* Init option codes of the record form. At most one API level, one multiview and one grabber code. */
#define INITOPT_APILEVEL 0x00000001
#define INITOPT_APILEVEL_400 0x00000400       /* the same as INITOPT_APILEVEL */
#define INITOPT_MULTIVIEW 0x00010000          /* combine paired cameras */
#define INITOPT_MULTIVIEW_TAVIX 0x00010001    /* ... and the split-view pairs */
#define INITOPT_MULTIVIEW_OFF 0x00010002      /* never combine */
#define INITOPT_MULTIVIEW_HOST 0x00010010     /* only for hosts whose identifier allows it */
#define INITOPT_SPLITVIEWEMULATION 0x00020001 /* option "support.splitview.emulation" */
#define INITOPT_FLAGS6_0400 0x00080001        /* a key-less camera option */
#define INITOPT_GRABBER_NORMAL 0x00FE0000
#define INITOPT_GRABBER_DIRECT 0x00FE0001     /* Phoenix boards are not probed */
#define INITOPT_GRABBER_SELECTOR 0x00FE0002   /* Phoenix ports keep every listed COM port */
#define INITOPT_HOSTBIT0 0x00FF0081           /* a key-less camera option */
#define INITOPT_EXTRAPRIMARYBUFFER 0x00FF0082 /* option "force.extra.primary.buffer" */
#define INITOPT_FLAGS6_0004 0x00FF0083        /* a key-less camera option */

/* Host identifiers. A host names its row in the init record or as the text option "guid"; the row
 * decides the host flags and host value the module works with (and for row 4 the API level 310). */
#define ZYRA_HOSTID_01                                                              \
  {                                                                                 \
    0xb57868dfu, 0x651f, 0x4dc2, { 0xa9, 0x2b, 0xbc, 0x7d, 0x3f, 0x78, 0xbc, 0x56 } \
  }
#define ZYRA_HOSTID_02                                                              \
  {                                                                                 \
    0x6506acfdu, 0x9413, 0x4d46, { 0xb5, 0x74, 0xc3, 0x8e, 0xbf, 0x6b, 0x3d, 0x0a } \
  }
#define ZYRA_HOSTID_03                                                              \
  {                                                                                 \
    0xfd503eb5u, 0x6b09, 0x4b2a, { 0xa3, 0x6b, 0xaf, 0x37, 0x15, 0xb5, 0xf4, 0x8a } \
  }
#define ZYRA_HOSTID_04                                                              \
  {                                                                                 \
    0x7e5575b0u, 0x5906, 0x4e33, { 0xb0, 0xab, 0x8c, 0xb3, 0x9b, 0xea, 0x00, 0x24 } \
  }
#define ZYRA_HOSTID_05                                                              \
  {                                                                                 \
    0x00841d31u, 0xa85d, 0x4aa9, { 0x9e, 0x48, 0xa6, 0xc5, 0x57, 0xfc, 0x4f, 0x42 } \
  }
#define ZYRA_HOSTID_06                                                              \
  {                                                                                 \
    0x0e36e5dau, 0x3f70, 0x47a3, { 0xae, 0x47, 0x34, 0xa4, 0x18, 0x79, 0xb2, 0xa7 } \
  }
#define ZYRA_HOSTID_07                                                              \
  {                                                                                 \
    0x3c3fc6eeu, 0x4983, 0x411e, { 0x9a, 0x7e, 0xff, 0x75, 0xce, 0x07, 0x49, 0xa0 } \
  }
#define ZYRA_HOSTID_08                                                              \
  {                                                                                 \
    0x8c85905cu, 0x8617, 0x443d, { 0x9a, 0x33, 0xda, 0x9b, 0x6b, 0xbb, 0x4d, 0x64 } \
  }
#define ZYRA_HOSTID_09                                                              \
  {                                                                                 \
    0xbc45683du, 0x59ba, 0x4b32, { 0x95, 0x45, 0xf9, 0x86, 0xda, 0x2f, 0xae, 0xdc } \
  }
#define ZYRA_HOSTID_10                                                              \
  {                                                                                 \
    0x057dc2e7u, 0xb52e, 0x4e23, { 0xa3, 0x35, 0x5b, 0xaa, 0x5d, 0xa0, 0xf9, 0x16 } \
  }
#define ZYRA_HOSTID_11                                                              \
  {                                                                                 \
    0xd91126b5u, 0xadd3, 0x4ecb, { 0xab, 0x7f, 0xb3, 0x20, 0xe4, 0x32, 0x69, 0xe3 } \
  }
#define ZYRA_HOSTID_12                                                              \
  {                                                                                 \
    0x5455df77u, 0xa67a, 0x4be3, { 0x8c, 0x24, 0x63, 0xc6, 0x7c, 0xab, 0x93, 0x40 } \
  }
#define ZYRA_HOSTID_13                                                              \
  {                                                                                 \
    0xf95f06bcu, 0x81bb, 0x41be, { 0xbd, 0x3a, 0xa5, 0x8e, 0xba, 0x59, 0xd5, 0x4e } \
  }
#define ZYRA_HOSTID_14                                                              \
  {                                                                                 \
    0x11d5caadu, 0x9b89, 0x4166, { 0x9c, 0xd7, 0xa5, 0x59, 0x7c, 0xc1, 0x03, 0x90 } \
  }
#define ZYRA_HOSTID_15                                                              \
  {                                                                                 \
    0x208d573bu, 0xd927, 0x4ccb, { 0xa5, 0x13, 0x6e, 0x1b, 0x3e, 0x9d, 0x76, 0x5c } \
  }
#define ZYRA_HOSTID_16                                                              \
  {                                                                                 \
    0x40fb6f72u, 0xfa67, 0x477a, { 0x82, 0xec, 0x2d, 0x51, 0xae, 0x4d, 0xa5, 0x7f } \
  }
#define ZYRA_HOSTID_17                                                              \
  {                                                                                 \
    0x45f9a140u, 0xe6ad, 0x4856, { 0x81, 0xd5, 0x46, 0x21, 0xc2, 0xba, 0x24, 0x4d } \
  }
#define ZYRA_HOSTID_18                                                              \
  {                                                                                 \
    0x27813a8au, 0x3978, 0x4233, { 0x90, 0xe7, 0x87, 0x00, 0x9d, 0x42, 0xe4, 0xc3 } \
  }

/* ---- Trace objects ------------------------------------------------------------------------------ */

/* A trace object of the host, registered with ZYRAFN_MOD_SETTRACESINKS. The module reads its
 * version word and calls the second slot of its table with one record at a time, from any thread;
 * the record is valid only during the call. Slot 0 is the host's own (its destructor, say). */
typedef struct zyratrace_object zyratrace_object;
typedef struct zyratrace_functions {
  void* hostSlot;
  int32_t (*receive)(zyratrace_object* self, const void* record);
} zyratrace_functions;
struct zyratrace_object {
  const zyratrace_functions* functions;
  int32_t version; /* ZYRATRACE_VERSION_100 or ZYRATRACE_VERSION_110 */
};
ZYRA_CONTRACT_ASSERT(offsetof(zyratrace_object, version) == 8, "the trace object's version at 8");
ZYRA_CONTRACT_ASSERT(offsetof(zyratrace_functions, receive) == 8, "receive is the second slot");

#define ZYRATRACE_VERSION_100 0x100
#define ZYRATRACE_VERSION_110 0x110

/* The flag word of ZYRAFN_MOD_SETTRACESINKS: which records the host wants. Recorder records are
 * always sent. */
#define ZYRATRACE_FLAG_MESSAGES 0x10 /* module text and data messages */
#define ZYRATRACE_FLAG_EVENTS 0x100  /* camera-object events */
#define ZYRATRACE_FLAG_SERIAL 0x1000 /* serial traffic of the cameras */

/* Every record begins with this header; the rest depends on the kind. */
#pragma pack(push, 4)
typedef struct zyratrace_header {
  int32_t size;      /* total bytes of the record */
  int32_t sequence;  /* the sink's running number (a reply carries its command's) */
  int32_t classWord; /* ZYRATRACE_CLASS */
  int32_t kind;      /* ZYRATRACE_KIND_* */
  uint8_t reserved[16];
} zyratrace_header;

/* Serial traffic: the command sent, or the reply received, with a terminating zero. */
typedef struct zyratrace_serial {
  zyratrace_header header;
  int32_t channel;
  int32_t direction;  /* ZYRATRACE_SERIAL_SENT or ZYRATRACE_SERIAL_RECEIVED */
  int16_t length;     /* data bytes without the terminator */
  int16_t dataOffset; /* 44 */
  char data[468];
} zyratrace_serial;

/* Camera-object events: kind ZYRATRACE_KIND_EVENT carries the object in `second`, kind
 * ZYRATRACE_KIND_EVENTVALUE carries it in `first` and a double in `second`. */
typedef struct zyratrace_event {
  zyratrace_header header;
  int32_t code;
  int32_t zero;
  uint64_t first;
  uint64_t second;
} zyratrace_event;

/* Text, value and data messages of the module and the recorder. */
typedef struct zyratrace_message {
  zyratrace_header header;
  int16_t dataOffset; /* from byte 32: 8 */
  int16_t length;     /* text bytes with the terminator, 4 for a value, or the data bytes */
  int32_t id;
  char data[472];
} zyratrace_message;
#pragma pack(pop)

ZYRA_CONTRACT_ASSERT(sizeof(zyratrace_header) == 32, "the trace header is 32 bytes");
ZYRA_CONTRACT_ASSERT(offsetof(zyratrace_serial, data) == 44, "serial data at 44");
ZYRA_CONTRACT_ASSERT(sizeof(zyratrace_serial) == 512, "a serial record is at most 512 bytes");
ZYRA_CONTRACT_ASSERT(sizeof(zyratrace_event) == 56, "an event record is 56 bytes");
ZYRA_CONTRACT_ASSERT(offsetof(zyratrace_event, second) == 48, "event field at 48");
ZYRA_CONTRACT_ASSERT(offsetof(zyratrace_message, data) == 40, "message data at 40");
ZYRA_CONTRACT_ASSERT(sizeof(zyratrace_message) == 512, "a message record is at most 512 bytes");

#define ZYRATRACE_CLASS 0x0003000C
#define ZYRATRACE_KIND_SERIAL 0x0201D747
#define ZYRATRACE_KIND_EVENT 0x0106D748
#define ZYRATRACE_KIND_EVENTVALUE 0x0108D748
#define ZYRATRACE_KIND_MESSAGETEXT 0x0401D749
#define ZYRATRACE_KIND_MESSAGEDATA 0x0402D749
#define ZYRATRACE_KIND_RECORDERTEXT 0x0401D74D
#define ZYRATRACE_KIND_RECORDERVALUE 0x040AD74D

#define ZYRATRACE_SERIAL_SENT 1
#define ZYRATRACE_SERIAL_RECEIVED 2

#ifdef __cplusplus
}
#endif

#endif
