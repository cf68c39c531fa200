/* The wire contract between the module and a grabber bridge library. A bridge exports one entry,
 * grabproc (handle, block); every request is a block that begins with its own size and a request
 * code, which the library answers in place. Blocks are little-endian with natural alignment on
 * x86-64, so each struct below is exactly the wire layout; the sizes and offsets are asserted at the
 * end of this file. */
#ifndef ZYRA_BRIDGE_H
#define ZYRA_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry of a bridge library. `handle` is a channel handle, or 0 for the library as a whole. A
 * negative result is a failure code of the module's convention (errors.h); 0 or more is success. */
typedef int32_t (*grabproc_fn)(uint64_t handle, void* request);
#define GRABPROC_DEFAULT_ENTRY "grabproc"

/* The library reports capture events by calling this function with the context it was given through
 * GRABITEM_EVENT_CALLBACK, one event type a call, from a thread of its own. The answer is ignored. */
typedef int32_t (*grab_event_fn)(void* context, int32_t event, int32_t argument, double value);

/* The tables of names below keep their columns. */
/* clang-format off */

/* ---- Request codes ------------------------------------------------------------------------------ */

/* Item requests: the code says the transfer form, the item id at +8 says what is transferred. */
#define GRABREQ_SETVALUE      0x1C01
#define GRABREQ_GETVALUE      0x1C02
#define GRABREQ_VALUE_OP4     0x1C04 /* a third value form, carried like a set */
#define GRABREQ_SETBLOCK      0x1C11
#define GRABREQ_GETBLOCK      0x1C12
#define GRABREQ_EXCHANGEBLOCK 0x1C13 /* the library reads the buffer and writes its answer back */
#define GRABREQ_SETREAL       0x1C21
#define GRABREQ_GETREAL       0x1C22
#define GRABREQ_SETINT64      0x1CF1
#define GRABREQ_GETINT64      0x1CF2
#define GRABREQ_EXECUTE       0x1C30
#define GRABREQ_SETINDEXED    0x1C71
#define GRABREQ_GETINDEXED    0x1C72

/* Library requests, sent with handle 0. */
#define GRABREQ_DLL_INIT          0x1800
#define GRABREQ_DLL_UNINIT        0x1810
#define GRABREQ_DLL_UNINIT_FORCED 0x1811
#define GRABREQ_OPEN_CHANNEL      0x1820
#define GRABREQ_PAIR_CHANNELS     0x1841
#define GRABREQ_PAIR_CHANNELS_EX  0x1842
#define GRABREQ_DLL_TRACE         0x1AB0

/* Channel control requests of 8 bytes, the header alone (grab_header). */
#define GRABREQ_CHANNEL_BEGIN        0x1A00
#define GRABREQ_CHANNEL_END          0x1A10
#define GRABREQ_CHANNEL_END_FORCED   0x1B20 /* after a failed open */
#define GRABREQ_RELEASE_BUFFERS      0x1A30
#define GRABREQ_STOP_CAPTURE         0x1A60
#define GRABREQ_WAIT_CAPTURESTOP     0x1A70
#define GRABREQ_RESUME_ACQUISITION   0x1AD0
#define GRABREQ_ACQUISITION_256      0x1AE0
#define GRABREQ_ACQUISITION_512      0x1AF0
#define GRABREQ_1B30                 0x1B30
#define GRABREQ_UNLOCK_DATA          0x1B90
#define GRABREQ_UNLOCK_BITS          0x1BA0
#define GRABREQ_SERIAL_RESET         0x1920 /* precedes a change of GRABITEM_SERIAL_SETTINGS */
#define GRABREQ_1C60                 0x1C60
#define GRABREQ_CLEAR_TRANSFERBUFFER 0x1C90
#define GRABREQ_1D00                 0x1D00
#define GRABREQ_1D10                 0x1D10

/* Channel requests of 12 bytes with one int32 at +8 (grab_control_arg). */
#define GRABREQ_START_CAPTURE       0x1B60 /* frame count; below 1 runs until stopped */
#define GRABREQ_1B50                0x1B50 /* frame number */
#define GRABREQ_SUSPEND_ACQUISITION 0x1AC0 /* step 0 or 1 */
#define GRABREQ_PREPARE_CLOSE       0x1BE0 /* GRAB_CLOSE_PLAIN or GRAB_CLOSE_EXTENDED */
#define GRABREQ_1CA0                0x1CA0 /* frame number; the result is a frame index */
#define GRABREQ_1CB0                0x1CB0

/* Other channel requests, each with a block of its own below. */
#define GRABREQ_SERIAL_COMMAND      0x1913
#define GRABREQ_SERIAL_READ_BINARY  0x1914
#define GRABREQ_PARAMBLOCK          0x1993
#define GRABREQ_ALLOC_BUFFERS       0x1A20
#define GRABREQ_ATTACH_USERBUFFERS  0x1B40
#define GRABREQ_COPY_FRAME          0x1A50
#define GRABREQ_COPY_PENDINGFRAME   0xACA0
#define GRABREQ_FIRE_TRIGGER        0x1A80
#define GRABREQ_OPEN_SUBCHANNEL     0x1A90
#define GRABREQ_LOCK_DATA           0x1B70
#define GRABREQ_LOCK_BITS           0x1B80
#define GRABREQ_FRAMERANGE_LOCK     0x1BB0
#define GRABREQ_COPY_CALIBFRAME     0x1BD0
#define GRABREQ_1C40                0x1C40
#define GRABREQ_SET_TRANSFERBUFFER  0x1C80
#define GRABREQ_1CC0                0x1CC0
#define GRABREQ_COPY_DATA           0x1CD0
#define GRABREQ_NAMEDPARAM_1        0x1CE1
#define GRABREQ_NAMEDPARAM_2        0x1CE2
#define GRABREQ_NAMEDPARAM_3        0x1CE3
#define GRABREQ_B800                0xB800
#define GRABREQ_B810                0xB810

/* ---- Values carried in requests ----------------------------------------------------------------- */

/* Option flags of GRABREQ_DLL_INIT at +16, answered back in place. */
#define GRABINIT_AT_MODULE_INIT  0x02       /* loaded while the module initialises */
#define GRABINIT_PROPERTY_LEVEL  0x04       /* property interface level 1 or at least 305 */
#define GRABINIT_SELECTOR        0x08       /* the module's grabber selection mode is "SELECTOR" */
#define GRABINIT_PROPERTY_305    0x10       /* level at least 305, or host value 3 */
#define GRABINIT_NO_THREADLOCK   0x20       /* the init options held "disable.threadprotection_lockdata" */
#define GRABINIT_JOINS_CHANNELS  0x40000000 /* answer: the library can join two channels into one */

#define GRAB_PAIR_CHANNEL_COUNT  2          /* channels joined by one pairing request */
#define GRAB_PAIR_EX_CONSTANT    0x00100018 /* sent at +12 of GRABREQ_PAIR_CHANNELS_EX */

#define GRAB_CLOSE_PLAIN    1 /* GRABREQ_PREPARE_CLOSE */
#define GRAB_CLOSE_EXTENDED 3

#define GRAB_TRIGGER_SOFTWARE 0 /* trigger kind of the ordinary software trigger */

/* Operation word of a named grabber parameter: bits 8 to 15 choose the request. */
#define GRABPARAM_CLASS_MASK 0xFF00
#define GRABPARAM_CLASS_1    0x0100 /* GRABREQ_NAMEDPARAM_1 */
#define GRABPARAM_CLASS_2    0x0200 /* GRABREQ_NAMEDPARAM_2 */
#define GRABPARAM_CLASS_3    0x0300 /* GRABREQ_NAMEDPARAM_3 */
#define GRABPARAM_SET        0x300100
#define GRABPARAM_QUERY      0x300200

/* Capture event types, one a call of grab_event_fn. */
#define GRABEVENT_FRAME            0x1      /* argument: the frame number */
#define GRABEVENT_EXPOSUREEND      0x2      /* argument: the frame number */
#define GRABEVENT_FIFO_OVERFLOW    0x4      /* a capture error where the view says so */
#define GRABEVENT_0008             0x8
#define GRABEVENT_CAPTUREERROR     0x20
#define GRABEVENT_FRAMETRANSFERRED 0x100
#define GRABEVENT_TRANSFERERROR    0x200
#define GRABEVENT_0400             0x400
#define GRABEVENT_RELEASEWAITS     0x800    /* waiting host calls may return */
#define GRABEVENT_FRAMEREADY       0x1000   /* argument: the frame number */
#define GRABEVENT_DATAREADY        0x2000
#define GRABEVENT_ERROR_4000       0x4000
#define GRABEVENT_ERROR_8000       0x8000
#define GRABEVENT_10000            0x10000
#define GRABEVENT_20000            0x20000
#define GRABEVENT_CONNECTIONLOST   0x100000 /* the camera no longer answers */

/* ---- Item ids ----------------------------------------------------------------------------------- */
/* Value items (v) go with GRABREQ_SETVALUE/GETVALUE, real items (d) with SETREAL/GETREAL, block
 * items (b) with SETBLOCK/GETBLOCK/EXCHANGEBLOCK, command items (x) with EXECUTE. Ids that the
 * module sends without a meaning of its own are written as numbers where they are sent. */

#define GRABITEM_CHANNEL_COUNT              0x01000002 /* v: channels of a library; handle 0 */
#define GRABITEM_CHANNEL_FEATURES           0x01000011 /* v: enabled features, within the info mask */
#define GRABITEM_CHANNEL_FLAGS              0x01000022 /* v: GRABCHANNEL_FLAG_OPENSTATE marks state at open */
#define GRABITEM_CAMERA_KIND                0x01000032 /* v: GRABKIND_*; also writable */
#define GRABITEM_LEADING_CHANNEL            0x01000042 /* v: non-zero: queried first, may lead a pair */
#define GRABITEM_CAMERA_PRESENT             0x01000052 /* v: non-zero when a camera answers */
#define GRABITEM_CAPTURE_BUSY               0x01000062 /* v: non-zero while a capture runs */
#define GRABITEM_CAPTURE_STATUS             0x01000072 /* v: the request's result is the status */
#define GRABITEM_SERIAL_TIMEOUT             0x010000A1 /* v: ms; a set answers the previous one */
#define GRABITEM_RELEASE_FRAME              0x010000B1 /* v: buffer index given back */
#define GRABITEM_NEXT_FRAME                 0x010000C2 /* v: next ready frame, -1 when none */
#define GRABITEM_GRABBER_STATE              0x010000E2 /* v */
#define GRABITEM_MISSINGFRAME_TROUBLE       0x010000F2 /* v */
#define GRABITEM_PIXEL_FORMAT               0x010010F7 /* b, 20: imageformat of the capture */
#define GRABITEM_ACQUISITION_COMMAND        0x01001143 /* v: acquisition control other than 256, 512 */
#define GRABITEM_FRAMEEVENT_MODE            0x01001153 /* v: non-zero: events carry the frame counter */
#define GRABITEM_SERIAL_REPLYWAIT           0x01001233 /* v: ms to wait when a command got no reply */
#define GRABITEM_CABLE_STATUS               0x010012A2 /* v: GRABCABLE_INCORRECT */
#define GRABITEM_SERIAL_BLOCKED             0x010012B2 /* v: non-zero: serial data is refused */
#define GRABITEM_BITS_RANGE                 0x010012D1 /* b, 20 */
#define GRABITEM_OUTPUT_PIXEL_FORMAT        0x010012E6 /* b, 20: imageformat as delivered */
#define GRABITEM_TRIGGER_INFO               0x01001312 /* b, 96 */
#define GRABITEM_CAPTURE_FRAMECOUNT         0x010013B2 /* v */
#define GRABITEM_NEEDS_RELEASE              0x010013D2 /* v: ready frames must be given back */
#define GRABITEM_CAN_CAPTURE_DIRECT         0x010013E2 /* v */
#define GRABITEM_PENDINGTRANSFER_MODE       0x01002162 /* v: 1 around a run of pending-frame copies */
#define GRABITEM_GRABBER_TRIGGER_POLARITY   0x01003053 /* v */
#define GRABITEM_FPS_TRIGGER_FRAMECOUNT     0x01006071 /* v */
#define GRABITEM_IIDC_CAPTURE_MODE          0x01007071 /* v */
#define GRABITEM_GRABBERDATA_MODE           0x01008133 /* v */
#define GRABITEM_FPS_EXPOSURE_TIME          0x01804023 /* d */
#define GRABITEM_FPS_SENSOR_TEMPERATURE     0x01806042 /* d */
#define GRABITEM_INTERNAL_LINE_RATE         0x01808141 /* d: 0 outside internal line triggering */
#define GRABITEM_GRABBERDATA_MODE2          0x01808173 /* v */
#define GRABITEM_SERIAL_SETTINGS            0x02000101 /* b, length 0: "384,n,8,1", zero-terminated */
#define GRABITEM_CHANNEL_INFO               0x02002002 /* b, 56: grab_channel_info */
#define GRABITEM_REGION_LIMITS              0x02002012 /* b, 76: refined in place */
#define GRABITEM_REGION_SETTINGS            0x02002022 /* b, 76: refined in place */
#define GRABITEM_IMAGE_SIZE                 0x02002052 /* b: width and height first */
#define GRABITEM_USED_BY_OTHER              0x02002062 /* b, 16: grab_used_by_other */
#define GRABITEM_EVENT_CALLBACK             0x02002073 /* b, 16: grab_event_callback */
#define GRABITEM_BUFFERBLOCK_BYTES          0x020020A1 /* v */
#define GRABITEM_DIRECT_CAPTURE             0x020020C2 /* v */
#define GRABITEM_HAS_FRAMEINFO              0x020020D1 /* v */
#define GRABITEM_NEXT_DATA                  0x020020F2 /* v */
#define GRABITEM_FRAMEINFO_EXTENDED         0x02002141 /* v */
#define GRABITEM_FPS_CAMERA_INFO            0x02004002 /* b, 104 */
#define GRABITEM_FPS_ATTR_BY_INDEX          0x02004012 /* b, 16: {index -> three int32} */
#define GRABITEM_FPS_VALUE_BY_INDEX         0x02004043 /* b, 8: {index; value} */
#define GRABITEM_FPS_DESCRIPTION            0x02004053 /* b, 256: comma-separated description */
#define GRABITEM_FEATURE_ATTR_BY_INDEX      0x02007012 /* b, 40: grab_feature_attr */
#define GRABITEM_FEATURE_VALUE_BY_INDEX     0x02007023 /* b, 16: grab_feature_value */
#define GRABITEM_TRIGGER_POLARITY_INQ       0x02007082 /* v */
#define GRABITEM_TRIGGER_POLARITY           0x02007093 /* v */
#define GRABITEM_READOUT_SPEED              0x020070B3 /* v */
#define GRABITEM_READOUT_SPEED_MAX          0x02007202 /* v */
#define GRABITEM_PROPERTY_ATTR              0x02007112 /* b, 40: grab_feature_attr by host property id */
#define GRABITEM_PROPERTY_VALUE             0x02007123 /* b, 16: grab_feature_value by host property id */
#define GRABITEM_COOLER_INQ                 0x02007132 /* v */
#define GRABITEM_COOLER                     0x02007143 /* v */
#define GRABITEM_COOLER_FAN                 0x02007153 /* v */
#define GRABITEM_COOLER_STATUS              0x02007342 /* v */
#define GRABITEM_FEATURE_INT_BY_INDEX       0x02007163 /* b, 12: grab_feature_int */
#define GRABITEM_TRIGGER_INQ                0x020071D2 /* v */
#define GRABITEM_TRIGGER_MODE               0x020071E3 /* v */
#define GRABITEM_COLORTYPE_INQ              0x02007210 /* v */
#define GRABITEM_COLORTYPE                  0x02007213 /* v */
#define GRABITEM_BITS_PER_CHANNEL_INQ       0x02007220 /* v */
#define GRABITEM_BITS_PER_CHANNEL           0x02007223 /* v */
#define GRABITEM_HDR_MODE_INQ               0x02007230 /* v */
#define GRABITEM_HDR_MODE                   0x02007233 /* v */
#define GRABITEM_GLOBAL_EXPOSURE_INQ        0x02007270 /* v */
#define GRABITEM_GLOBAL_EXPOSURE            0x02007273 /* v */
#define GRABITEM_GLOBAL_EXPOSURE_EX         0x02007275 /* v */
#define GRABITEM_DEFECTCORRECT_INQ          0x02007280 /* v */
#define GRABITEM_DEFECTCORRECT              0x02007283 /* v: GRABDEFECT_OFF set means off */
#define GRABITEM_DEFECTCORRECT_EX           0x02007285 /* v */
#define GRABITEM_FRAME_BYTES                0x020072A2 /* v: bytes a frame in the transfer buffer */
#define GRABITEM_FRAME_EXTRABYTES           0x020072B2 /* v: header bytes a frame in the transfer buffer */
#define GRABITEM_CONNECTION_STATE           0x020072C2 /* v: GRABCONNECTION_NONE means no camera */
#define GRABITEM_CAMERA_REGISTER            0x020072F3 /* b, 16: grab_register */
#define GRABITEM_EXTFEATURE_INQ             0x02007350 /* v: GRABEXTFEATURE_TIMESTAMP */
#define GRABITEM_FRAMEBUNDLE_MODE           0x02007373 /* v */
#define GRABITEM_EMGAIN_WARNING_MAX         0x020073C2 /* v */
#define GRABITEM_EMGAIN_WARNING_LEVEL       0x020073D3 /* v */
#define GRABITEM_EMGAIN_PROTECT_FRAMES_MAX  0x020073E2 /* v */
#define GRABITEM_EMGAIN_PROTECT_MODE        0x020073F3 /* v */
#define GRABITEM_SENSITIVITY_INQ            0x02007400 /* v */
#define GRABITEM_MEASURED_SENSITIVITY       0x02007402 /* d */
#define GRABITEM_IUSB_FEATURE_ATTR          0x02008032 /* b, 40: grab_feature_attr */
#define GRABITEM_IUSB_FEATURE_VALUE         0x02008053 /* b, 16: grab_feature_value */
#define GRABITEM_GRABBERDATA_A              0x02008103 /* b, 8 */
#define GRABITEM_GRABBERDATA_B              0x02008113 /* b, 8 */
#define GRABITEM_GRABBERDATA_C              0x02008123 /* b, 8 */
#define GRABITEM_MEMORY_BLOCK               0x02008183 /* b, 24: grab_memory_block */
#define GRABITEM_REGISTER_BLOCK             0x02008203 /* b, 32: grab_register_block */
#define GRABITEM_NAMED_FEATURE_QUERY        0x02008403 /* b, 40: grab_named_feature_query */
#define GRABITEM_GENICAM_FEATURE_INFO       0x02008413 /* b: length is the record's first int32 */
#define GRABITEM_GENICAM_FEATURE_VALUE      0x02008423 /* b: length is the record's first int32 */
#define GRABITEM_SERIAL_READ                0x20000112 /* b: bytes received on the serial line */
#define GRABITEM_SERIAL_WRITE               0x20000121 /* b: bytes sent on the serial line */

/* Items whose meaning lies with the bridge, named for what the views use them for. q = 64-bit items
 * (GRABREQ_SETINT64/GETINT64). */
#define GRABITEM_CC2_LINE                   0x010010D3 /* v: the grabber's CC2 line; op4 asks if a level is taken */
#define GRABITEM_SERIAL_ROUTE               0x010010E1 /* v: serial route (port) of the channel, chosen to identify */
#define GRABITEM_DEEP_PIXELS                0x01001201 /* v: 1 when more than 8 bits a pixel arrive */
#define GRABITEM_SUBCHANNEL_COUNT           0x01001222 /* v: sub-channels of a channel in "SELECTOR" mode */
/* v: 0x2 the grabber mirrors columns, 0x4 it reverses lines; while the pixel format asks for it, the
 * grabber turns each whole line (or the whole frame's order of lines) before it cuts the frame region,
 * so the region and the copied windows lie in the turned frame */
#define GRABITEM_GRABBER_ORIENTATION        0x01001240
#define GRABITEM_GRABBER_SAMPLE_BITS        0x010012C2 /* v: bits a sample the grabber carries */
#define GRABITEM_GRABBER_OPTION             0x010012F3 /* v: the grabber option of the host's settings */
#define GRABITEM_TAP_LAYOUT                 0x01001301 /* b, 76: tap layout of a line sensor */
#define GRABITEM_ATTACHBUFFER_TARGETS       0x01001331 /* v: targets an attach buffer can hold */
#define GRABITEM_FULLWIDTH_READOUT          0x01001343 /* v: 1 while the full sensor width is read */
#define GRABITEM_TARGETS_PER_ATTACHBUFFER   0x01001355 /* b, 24: imageformat in; targets per attach buffer at 20 */
#define GRABITEM_PIXEL_MAXIMUM              0x01001371 /* v: largest pixel value the grabber delivers */
#define GRABITEM_LINERATE_DIVISOR           0x010013A1 /* v: D of the line-rate conversion t = D / (B x r) */
#define GRABITEM_BIT_ALIGNMENT              0x010013C2 /* v: 16-bit containers: 1 low-aligned, 2 high-aligned */
#define GRABITEM_DEFECT_COLUMNS             0x01001421 /* b, 40: the defect columns of the camera */
#define GRABITEM_PRIMARYBUFFER_BYTES        0x01001433 /* v: the grabber's primary buffer size in bytes */
#define GRABITEM_READOUT_SIZE               0x01001441 /* b, 8: {width; height} of the full readout of the sensor */
#define GRABITEM_DEVICE_FORMAT              0x01001451 /* b, 20: imageformat of the frames the device sends */
#define GRABITEM_PRIMARYBUFFER_BYTES64      0x01001463 /* q: the same size in 64 bits */
#define GRABITEM_FPS_TRIGGER_CODE           0x01004063 /* v: trigger code of the described sensor */
#define GRABITEM_FPS_MULTILINE              0x01005002 /* v: 1 while several line regions are read */
#define GRABITEM_FPS_COOLING_CAPS           0x01006002 /* v: cooling capability word */
#define GRABITEM_FPS_COOLER                 0x01006021 /* v: 1 when the cooler runs */
#define GRABITEM_FPS_INTENSITYLUT_MODE      0x01006053 /* v: intensity lookup table off (0) or on (1) */
#define GRABITEM_FPS_INTENSITYLUT_PAGE      0x01006061 /* v: intensity lookup table page */
#define GRABITEM_FPS_FRAME_SELECT           0x01006081 /* v: frame of a multi-frame trigger whose exposure is set */
#define GRABITEM_CAPTURE_OPTIONS            0x01007051 /* v: capture option word of an IIDC2 capture */
#define GRABITEM_FRAMEEVENT_FORWARDING      0x01007061 /* v: 1 forwards frame events during a calibration sweep */
#define GRABITEM_EXPOSURE_MINIMUM           0x01801411 /* d: least exposure time in seconds */
#define GRABITEM_FPS_TEMPERATURE_TARGET     0x01806031 /* d: sensor temperature target */
#define GRABITEM_LINE_TIMING                0x01808151 /* b, 16: {row bytes; 0; line interval in seconds or 0} */
#define GRABITEM_DEVICEBUFFER_LAYOUT        0x02002042 /* b, 16: {count; size; step; line bytes} of the device buffer */
#define GRABITEM_FRAME_MEMORY               0x02002091 /* b, 32: {most frames; base bytes; frame bytes; granule} */
#define GRABITEM_DEVICEBUFFER_FRAMES        0x02002093 /* v: frames the device buffers */
#define GRABITEM_GRABBER_PIXEL_BITS         0x02002102 /* v: bits a pixel the grabber takes */
#define GRABITEM_FIRMWARE_OUTDATED          0x02002112 /* v: non-zero when the grabber needs a firmware update */
#define GRABITEM_SYNC_INTERVAL              0x02002122 /* v: time-stamp synchronisation interval; 0 stops it */
#define GRABITEM_KEEP_PRIORITY              0x02002132 /* v: 1 when the view keeps the process priority */
#define GRABITEM_EMBEDDED_LINEFOOTER        0x02002153 /* v: 1 when each line carries a footer */
#define GRABITEM_FPS_REGION                 0x02004033 /* b, 24: {binning h; binning v or 0; x; y; width; height} */
#define GRABITEM_FPS_EXPOSURE_LIMIT         0x02004083 /* b, 16: {index: 0 least, 1 largest, 2 step; double at 8} */
#define GRABITEM_FPS_ROUND_EXPOSURE         0x02004093 /* b, 16: {double rounded in place; direction 0 up, -1 down} */
#define GRABITEM_FPS_MULTILINE_REGIONS      0x02005052 /* b: {count; line-bundle limit or 0; top, height...} */
#define GRABITEM_FPS_TEMPERATURE_RANGE      0x02006012 /* b, 24: {least; largest; step} of the temperature target */
#define GRABITEM_BINNING_IMAGE_SIZE         0x02007032 /* b, 28: {binning key -> image size and steps} */
#define GRABITEM_SUBARRAY                   0x02007043 /* b, 16: {x; y; width; height}; four -1 re-apply it */
#define GRABITEM_READOUT_SPEED_COUNT        0x020070A2 /* v: readout speeds the camera offers */
#define GRABITEM_MECHANICAL_SHUTTER         0x020070D3 /* v: mechanical shutter code */
#define GRABITEM_BINNING_INQ                0x020070E2 /* v: binning capability word */
#define GRABITEM_BINNING                    0x020070F2 /* v: binning of the IIDC video mode */
#define GRABITEM_FORWARD_PROPERTY           0x02007173 /* b, 24: a property item handed on to the bridge unchanged */
#define GRABITEM_SENSOR_MODE_INQ            0x020071A0 /* v: sensor-mode capability bits */
#define GRABITEM_SENSOR_MODE                0x020071A3 /* v: sensor-mode word */
#define GRABITEM_EXPOSURE_CONTROL           0x020071B3 /* v: exposure by readout or by shutter */
#define GRABITEM_COLORCODING_INQ            0x02007250 /* v: colour codings the camera offers */
#define GRABITEM_COLORCODING                0x02007253 /* v: IIDC colour coding of the current format */
#define GRABITEM_BINNED_SUBARRAY            0x020072D3 /* b, 32: subarray with unequal binning */
#define GRABITEM_COOLER_FANLOCK             0x02007392 /* v: fan lock of the cooler */
#define GRABITEM_EMGAIN_WARNING_INQ         0x020073A2 /* v: EM gain warning status capability */
#define GRABITEM_EMGAIN_WARNING_STATUS      0x020073B2 /* v: EM gain warning status */
#define GRABITEM_EMGAIN_WARNING_ALARM       0x02007453 /* v: EM gain warning alarm on or off */
#define GRABITEM_READOUT_DIRECTION_INQ      0x02007460 /* v: readout directions the camera offers */
#define GRABITEM_READOUT_DIRECTION          0x02007473 /* v: readout direction code of the two views */
#define GRABITEM_TRIGGER_DONE               0x02007482 /* v: non-zero when a fired trigger has done its work */
#define GRABITEM_USB_IMAGE_GEOMETRY         0x02008022 /* b, 12: {width; height; bits a pixel} */
#define GRABITEM_BINNING_GEOMETRY           0x020080A2 /* b, 28: {binning -> width; height; four steps} */
#define GRABITEM_CCD_MODE                   0x200071F3 /* b, 16: CCD mode block */

/* Items that the module sends for the library's own use, with no meaning that a view gives them:
 * they are named by their number. */
#define GRABITEM_010000D1                   0x010000D1 /* v */
#define GRABITEM_010010C2                   0x010010C2 /* v */
#define GRABITEM_01001161                   0x01001161 /* v */
#define GRABITEM_01001171                   0x01001171 /* v */
#define GRABITEM_01001181                   0x01001181 /* v */
#define GRABITEM_01001192                   0x01001192 /* v */
#define GRABITEM_010011A1                   0x010011A1 /* v */
#define GRABITEM_010011B1                   0x010011B1 /* v */
#define GRABITEM_010011C1                   0x010011C1 /* v */
#define GRABITEM_010011D1                   0x010011D1 /* v */
#define GRABITEM_010011E1                   0x010011E1 /* v */
#define GRABITEM_010011F1                   0x010011F1 /* v */
#define GRABITEM_01001211                   0x01001211 /* v */
#define GRABITEM_01001261                   0x01001261 /* v */
#define GRABITEM_01001283                   0x01001283 /* v */
#define GRABITEM_01001293                   0x01001293 /* v */
#define GRABITEM_01001373                   0x01001373 /* v */
#define GRABITEM_010013F1                   0x010013F1 /* v */
#define GRABITEM_01001402                   0x01001402 /* v */
#define GRABITEM_01006091                   0x01006091 /* v */
#define GRABITEM_01008063                   0x01008063 /* v */
#define GRABITEM_01008312                   0x01008312 /* v */
#define GRABITEM_01008322                   0x01008322 /* v */
#define GRABITEM_01008332                   0x01008332 /* v */
#define GRABITEM_01008341                   0x01008341 /* v */
#define GRABITEM_01800161                   0x01800161 /* v */
#define GRABITEM_01801250                   0x01801250 /* b */
#define GRABITEM_01801253                   0x01801253 /* d */
#define GRABITEM_01803033                   0x01803033 /* d */
#define GRABITEM_01803043                   0x01803043 /* d */
#define GRABITEM_02002082                   0x02002082 /* b */
#define GRABITEM_020020B2                   0x020020B2 /* v */
#define GRABITEM_02002172                   0x02002172 /* v */
#define GRABITEM_02004072                   0x02004072 /* b */
#define GRABITEM_020070C2                   0x020070C2 /* v */
#define GRABITEM_020071C1                   0x020071C1 /* v */
#define GRABITEM_02007240                   0x02007240 /* v */
#define GRABITEM_02007243                   0x02007243 /* v */
#define GRABITEM_02007244                   0x02007244 /* v */
#define GRABITEM_02007260                   0x02007260 /* v */
#define GRABITEM_02007263                   0x02007263 /* v */
#define GRABITEM_02007290                   0x02007290 /* v */
#define GRABITEM_02007293                   0x02007293 /* v */
#define GRABITEM_020072E3                   0x020072E3 /* v */
#define GRABITEM_02007311                   0x02007311 /* v */
#define GRABITEM_02007321                   0x02007321 /* v */
#define GRABITEM_02007331                   0x02007331 /* v */
#define GRABITEM_02007360                   0x02007360 /* v */
#define GRABITEM_02007410                   0x02007410 /* v */
#define GRABITEM_02007421                   0x02007421 /* v */
#define GRABITEM_02007431                   0x02007431 /* v */
#define GRABITEM_02007441                   0x02007441 /* b */
#define GRABITEM_02007490                   0x02007490 /* b */
#define GRABITEM_020074A3                   0x020074A3 /* v */
#define GRABITEM_020074B1                   0x020074B1 /* v */
#define GRABITEM_020080B3                   0x020080B3 /* b */
#define GRABITEM_02008301                   0x02008301 /* v */
#define GRABITEM_04007001                   0x04007001 /* x */
#define GRABITEM_04007011                   0x04007011 /* x */
#define GRABITEM_4200A013                   0x4200A013 /* v */

/* Values of the items above. */
#define GRABCHANNEL_FLAG_OPENSTATE 2          /* GRABITEM_CHANNEL_FLAGS: views add a state bit at open */
#define GRABCABLE_INCORRECT        0x1        /* GRABITEM_CABLE_STATUS */
#define GRABCONNECTION_NONE        1          /* GRABITEM_CONNECTION_STATE */
#define GRABDEFECT_OFF             0x80000000 /* GRABITEM_DEFECTCORRECT */
#define GRABEXTFEATURE_TIMESTAMP   0x10       /* GRABITEM_EXTFEATURE_INQ: camera time stamp */
#define GRABFEATURE_BOOLEAN        4          /* type code of grab_named_feature_query */

/* Camera kinds (GRABITEM_CAMERA_KIND). Any kind not listed is a camera with a serial command line
 * behind the grabber, identified by probing. */
#define GRABKIND_FLATPANEL       3
#define GRABKIND_DESCRIBED       4  /* a sensor that the library describes itself */
#define GRABKIND_LINESENSOR      5  /* first-generation line sensor */
#define GRABKIND_DIRECT          6  /* driven directly without camera commands; also the range below */
#define GRABKIND_DIRECT_FIRST    0xD001
#define GRABKIND_DIRECT_LAST     0xDFFE
#define GRABKIND_IIDC_1394       7
#define GRABKIND_USB             8
#define GRABKIND_FILE            9
#define GRABKIND_SIMULATED       10
#define GRABKIND_IIDC_USB        11
#define GRABKIND_OWNCOMMANDS     12 /* grabber-only camera with its own command set */
#define GRABKIND_ANALOG          14
#define GRABKIND_COAXIAL         16
#define GRABKIND_IIDC2           18
#define GRABKIND_GENICAM         25

/* Camera text ids, read with GRABREQ_GETBLOCK into a caller buffer; the library writes a
 * zero-terminated text. 0x04000101 to 0x04000106 are the host's camera string ids. */
#define GRABSTR_CHANNEL_NAME   0x04000001 /* 32 bytes: matched against the option list */
#define GRABSTR_CHANNEL_ID     0x04000002 /* 32 bytes: registry subkey of per-channel options */
#define GRABSTR_BUS            0x04000101
#define GRABSTR_CAMERAID       0x04000102 /* the serial probe looks for a leading "COM" */
#define GRABSTR_VENDOR         0x04000103
#define GRABSTR_MODEL          0x04000104
#define GRABSTR_CAMERAVERSION  0x04000105
#define GRABSTR_DRIVERVERSION  0x04000106
#define GRABSTR_0109           0x04000109 /* 64 bytes */
#define GRABSTR_010B           0x0400010B /* 64 bytes */
#define GRABSTR_010E           0x0400010E /* 2048 bytes */

#define GRABSTR_CHANNEL_NAME_BYTES 32
#define GRABSTR_CHANNEL_ID_BYTES   32
#define GRABSTR_TEXT_BYTES         128
#define GRABSTR_SHORT_BYTES        64
#define GRABSTR_LONG_BYTES         2048

/* Masks of the first word of grab_channel_info. */
#define GRABCHANNEL_GENICAM        0x01000000 /* GenICam-capable channel */
#define GRABCHANNEL_GRABBERDATA    0x02000000 /* this or GENICAM: the view has grabber data */
#define GRABCHANNEL_COAXIAL_IIDC2  0x10000000 /* coaxial link with IIDC2 register access */

/* clang-format on */

/* ---- Blocks ------------------------------------------------------------------------------------- */

typedef struct grab_header {
  int32_t size; /* of the whole block in bytes */
  int32_t code; /* GRABREQ_* */
} grab_header;

/* GRABREQ_SETVALUE, GETVALUE, VALUE_OP4: 16 bytes. */
typedef struct grab_value {
  grab_header head;
  int32_t item;
  int32_t value; /* argument, answer, or the previous value after some sets */
} grab_value;

/* GRABREQ_SETBLOCK, GETBLOCK, EXCHANGEBLOCK: 32 bytes. */
typedef struct grab_block {
  grab_header head;
  int32_t item;
  int32_t unused12;
  void* data;
  int32_t length; /* bytes at data */
  int32_t unused28;
} grab_block;

/* GRABREQ_SETREAL, GETREAL: 24 bytes. */
typedef struct grab_real {
  grab_header head;
  int32_t item;
  int32_t unused12;
  double value;
} grab_real;

/* GRABREQ_SETINT64, GETINT64: 24 bytes. */
typedef struct grab_int64 {
  grab_header head;
  int32_t item;
  int32_t unused12;
  int64_t value;
} grab_int64;

/* GRABREQ_EXECUTE: 12 bytes. */
typedef struct grab_execute {
  grab_header head;
  int32_t item;
} grab_execute;

/* GRABREQ_SETINDEXED, GETINDEXED: 20 bytes. */
typedef struct grab_indexed {
  grab_header head;
  int32_t index;
  int32_t value; /* the answer of a get, sent as 0 */
  int32_t extra;
} grab_indexed;

/* The 12-byte control requests with one argument. */
typedef struct grab_control_arg {
  grab_header head;
  int32_t argument;
} grab_control_arg;

/* GRABREQ_DLL_INIT: 48 bytes. */
typedef struct grab_dll_init {
  grab_header head;
  const char* key; /* registry key text of the interface, or null */
  int32_t flags;   /* GRABINIT_*, answered back in place */
  int32_t zero20;
  const char* option; /* option value text for this library, or null */
  int32_t host_value; /* second option word */
  int32_t zero36[3];
} grab_dll_init;

/* GRABREQ_OPEN_CHANNEL: 32 bytes. */
typedef struct grab_open_channel {
  grab_header head;
  int32_t channel; /* 0-based */
  int32_t zero12;
  uint64_t handle; /* answer */
  int32_t zero24[2];
} grab_open_channel;

/* GRABREQ_PAIR_CHANNELS: 48 bytes. */
typedef struct grab_pair_channels {
  grab_header head;
  int32_t count; /* GRAB_PAIR_CHANNEL_COUNT */
  int32_t zero12;
  grabproc_fn first_entry;
  uint64_t first_handle;
  grabproc_fn second_entry;
  uint64_t second_handle;
} grab_pair_channels;

/* GRABREQ_PAIR_CHANNELS_EX: 56 bytes. */
typedef struct grab_pair_channels_ex {
  grab_header head;
  int32_t zero8;
  int32_t constant; /* GRAB_PAIR_EX_CONSTANT */
  int32_t count;    /* GRAB_PAIR_CHANNEL_COUNT */
  int32_t kind;     /* combination kind */
  grabproc_fn first_entry;
  uint64_t first_handle;
  grabproc_fn second_entry;
  uint64_t second_handle;
} grab_pair_channels_ex;

/* GRABREQ_DLL_TRACE: 24 bytes. */
typedef struct grab_dll_trace {
  grab_header head;
  void* sink; /* the host's trace object */
  int32_t mask;
  int32_t zero20;
} grab_dll_trace;

/* GRABREQ_SERIAL_COMMAND: 32 bytes. The result is the number of reply bytes. */
typedef struct grab_serial_command {
  grab_header head;
  const char* command; /* zero-terminated, ending in a carriage return */
  char* reply;
  int32_t reply_size;
  int32_t unused28;
} grab_serial_command;

/* GRABREQ_SERIAL_READ_BINARY: 32 bytes. */
typedef struct grab_serial_read_binary {
  grab_header head;
  void* buffer;
  int32_t size;
  int32_t unused20;
  void* argument;
} grab_serial_read_binary;

/* GRABREQ_PARAMBLOCK: 24 bytes. */
typedef struct grab_paramblock {
  grab_header head;
  void* block; /* the host's extended parameter block */
  int32_t first;
  int32_t second;
} grab_paramblock;

/* GRABREQ_ALLOC_BUFFERS: 144 bytes; every byte not named is 0. `region` words are the int32 words
 * of the caller's frameregion record, counted from 0. Three forms: plain; with a second region
 * (second_region, second_word17); with a region list (many_regions, region_count, region_list). */
typedef struct grab_alloc_buffers {
  grab_header head;
  int32_t zero8[5];
  int32_t region0_3[4]; /* +28: position and size */
  int32_t zero44[2];
  int32_t region4_5[2]; /* +52 */
  int32_t zero60;
  int32_t frame_count;  /* +64: frames of the grabber's ring */
  int32_t region6_7[2]; /* +68 */
  int32_t zero76;
  void* context;          /* +80: the requesting camera view */
  int32_t region8_9[2];   /* +88 */
  int32_t region15_16[2]; /* +96 */
  union {
    int32_t second_region0_3[4]; /* +104: form with a second region */
    struct {
      int32_t zero104[2];
      int64_t many_regions; /* +112: -1 when the list holds more than one region */
    } list;
  } extra;
  int32_t region_count; /* +120 */
  int32_t zero124;
  const void* region_list; /* +128: array of frameregion records */
  int32_t second_word17;   /* +136 */
  int32_t region18;        /* +140 */
} grab_alloc_buffers;

/* GRABREQ_ATTACH_USERBUFFERS: 112 bytes; every byte not named is 0. */
typedef struct grab_attach_userbuffers {
  grab_header head;
  int32_t zero8[5];
  int32_t region0_3[4]; /* +28 */
  int32_t zero44[2];
  int32_t region4_5[2]; /* +52 */
  int32_t zero60;
  void* const* buffers; /* +64: the caller's buffer pointers */
  int32_t buffer_count; /* +72 */
  int32_t region6_7[2]; /* +76 */
  int32_t zero84;
  void* context;        /* +88 */
  int32_t region8_9[2]; /* +96 */
  int32_t region18;     /* +104 */
  int32_t zero108;
} grab_attach_userbuffers;

/* GRABREQ_COPY_FRAME and GRABREQ_COPY_PENDINGFRAME: 80 bytes. The format fields are the caller's
 * imageformat record, its flag word reduced to bits 0 to 2. */
typedef struct grab_copy_frame {
  grab_header head;
  void* destination;
  int32_t geometry[6];    /* +16: the caller's six geometry and index values */
  int32_t format_flags;   /* +40 */
  int32_t format_code;    /* +44 */
  int32_t format_value8;  /* +48 */
  int16_t format_value12; /* +52 */
  int16_t format_value14; /* +54 */
  int32_t format_value16; /* +56 */
  int32_t argument60;     /* +60 (0x1A50 only) */
  int32_t argument64;     /* +64 (0 in 0xACA0) */
  int32_t unused68;
  void* pointer; /* +72 (null in 0xACA0) */
} grab_copy_frame;

/* GRABREQ_FIRE_TRIGGER: 16 bytes. */
typedef struct grab_fire_trigger {
  grab_header head;
  int32_t zero8;
  int32_t kind; /* GRAB_TRIGGER_SOFTWARE for the ordinary software trigger */
} grab_fire_trigger;

/* GRABREQ_OPEN_SUBCHANNEL: 32 bytes. */
typedef struct grab_open_subchannel {
  grab_header head;
  int32_t index;
  int32_t zero12;
  uint64_t handle; /* answer */
  int32_t option;
  int32_t zero28;
} grab_open_subchannel;

/* GRABREQ_LOCK_DATA, GRABREQ_LOCK_BITS: 24 bytes. */
typedef struct grab_lock_frame {
  grab_header head;
  int32_t frame;
  int32_t row_bytes; /* answer */
  void* pointer;     /* answer */
} grab_lock_frame;

/* GRABREQ_FRAMERANGE_LOCK: 32 bytes. */
typedef struct grab_framerange_lock {
  grab_header head;
  int64_t lock; /* 1 to lock, 0 to unlock */
  int64_t first;
  int64_t second;
} grab_framerange_lock;

/* GRABREQ_COPY_CALIBFRAME: 48 bytes. */
typedef struct grab_copy_calibframe {
  grab_header head;
  int64_t value8;
  void* pointer;
  int32_t value24;
  int32_t values28[4];
  int32_t unused44;
} grab_copy_calibframe;

/* GRABREQ_1C40: 32 bytes. */
typedef struct grab_indexed_pointer {
  grab_header head;
  int32_t index;
  int32_t zero12;
  void* pointer; /* answer */
  int32_t zero24[2];
} grab_indexed_pointer;

/* GRABREQ_SET_TRANSFERBUFFER: 32 bytes. */
typedef struct grab_set_transferbuffer {
  grab_header head;
  void* table;         /* table of buffer pointers */
  int32_t count;       /* entries of the table */
  int32_t mode;        /* 1 to 5, as the driver's transfer form asks */
  int32_t entry_bytes; /* bytes of each buffer */
  int32_t zero28;
} grab_set_transferbuffer;

/* GRABREQ_1CC0: 24 bytes. */
typedef struct grab_four_values {
  grab_header head;
  int32_t values[4];
} grab_four_values;

/* GRABREQ_COPY_DATA: 40 bytes. */
typedef struct grab_copy_data {
  grab_header head;
  int32_t index;
  int32_t unused12;
  void* destination;
  int32_t value24;
  int32_t length;
  int32_t value32;
  int32_t unused36;
} grab_copy_data;

/* The caller's named-parameter record, carried whole in GRABREQ_NAMEDPARAM_*: 152 bytes. */
typedef struct grab_named_param {
  int32_t operation; /* GRABPARAM_SET or GRABPARAM_QUERY */
  int32_t unused4[3];
  const char* name;
  int32_t value; /* the answer of a query */
  uint8_t rest[124];
} grab_named_param;

typedef struct grab_named_param_request {
  grab_header head;
  grab_named_param record;
} grab_named_param_request;

/* GRABREQ_B800: 24 bytes. */
typedef struct grab_b800 {
  grab_header head;
  int64_t value;
  int32_t first;
  int32_t second;
} grab_b800;

/* GRABREQ_B810: 28 bytes. */
typedef struct grab_b810 {
  grab_header head;
  int32_t values[5];
} grab_b810;

/* ---- Records carried by block items ------------------------------------------------------------- */

/* GRABITEM_EVENT_CALLBACK: 16 bytes. */
typedef struct grab_event_callback {
  grab_event_fn function;
  void* context;
} grab_event_callback;

/* GRABITEM_CHANNEL_INFO: fourteen int32 words, 56 bytes. The reader clears it before the request. */
typedef struct grab_channel_info {
  int32_t feature_mask; /* GRABCHANNEL_* */
  int32_t word4;
  int32_t least_frame_bytes;
  int32_t link_flags;
  int32_t largest_bundledframe_bytes;
  int32_t largest_bundledframe_pixels;
  int32_t largest_bundle_number; /* or the line height */
  int32_t largest_bundle_pixels;
  int32_t highest_pixel_clock;
  int32_t link_rate;
  int32_t least_tap_width; /* least line width a tap */
  int32_t width_alignment;
  int32_t bundle_memory;
  int32_t buffer_limit; /* above 0: caps the number of capture buffers */
} grab_channel_info;

/* GRABITEM_USED_BY_OTHER: 16 bytes. */
typedef struct grab_used_by_other {
  uint64_t key;   /* of the asking view */
  int32_t answer; /* non-zero when another user holds the grabber */
  int32_t zero12;
} grab_used_by_other;

/* GRABITEM_NAMED_FEATURE_QUERY: five 64-bit fields, 40 bytes. */
typedef struct grab_named_feature_query {
  int64_t size;  /* 40 */
  int64_t count; /* 1 */
  const char* name;
  int32_t* answer;
  int64_t type; /* GRABFEATURE_BOOLEAN */
} grab_named_feature_query;

/* GRABITEM_CAMERA_REGISTER: 16 bytes. */
typedef struct grab_register {
  uint64_t offset;
  int32_t value;
  int32_t zero12;
} grab_register;

/* GRABITEM_MEMORY_BLOCK: 24 bytes. */
typedef struct grab_memory_block {
  uint64_t address;
  void* data;
  int32_t length;
  int32_t option;
} grab_memory_block;

/* GRABITEM_REGISTER_BLOCK: 32 bytes. */
typedef struct grab_register_block {
  uint64_t address;
  void* data;
  int32_t length;
  int32_t option;
  int32_t option2;
  int32_t zero28;
} grab_register_block;

/* GRABITEM_FEATURE_ATTR_BY_INDEX, PROPERTY_ATTR, IUSB_FEATURE_ATTR: 40 bytes. */
typedef struct grab_feature_attr {
  int32_t index; /* feature index, or host property id */
  int32_t flags; /* answered by GRABITEM_FEATURE_ATTR_BY_INDEX only */
  double values[4];
} grab_feature_attr;

/* GRABITEM_FEATURE_VALUE_BY_INDEX, PROPERTY_VALUE, IUSB_FEATURE_VALUE: 16 bytes. */
typedef struct grab_feature_value {
  int32_t index;
  int32_t zero4;
  double value;
} grab_feature_value;

/* GRABITEM_FEATURE_INT_BY_INDEX: 12 bytes. */
typedef struct grab_feature_int {
  int32_t index;
  int32_t zero4;
  int32_t value;
} grab_feature_int;

/* ---- Layout checks ------------------------------------------------------------------------------ */

#ifdef __cplusplus
#define ZYRA_BRIDGE_ASSERT(expr, text) static_assert(expr, text)
#else
#define ZYRA_BRIDGE_ASSERT(expr, text) _Static_assert(expr, text)
#endif
#define ZYRA_BRIDGE_SIZE(type, bytes) ZYRA_BRIDGE_ASSERT(sizeof(type) == (bytes), #type " size")
#define ZYRA_BRIDGE_AT(type, field, at) ZYRA_BRIDGE_ASSERT(offsetof(type, field) == (at), #type "." #field)

ZYRA_BRIDGE_ASSERT(sizeof(void*) == 8, "the bridge protocol is 64-bit");

ZYRA_BRIDGE_SIZE(grab_header, 8);
ZYRA_BRIDGE_SIZE(grab_value, 16);
ZYRA_BRIDGE_AT(grab_value, item, 8);
ZYRA_BRIDGE_AT(grab_value, value, 12);
ZYRA_BRIDGE_SIZE(grab_block, 32);
ZYRA_BRIDGE_AT(grab_block, data, 16);
ZYRA_BRIDGE_AT(grab_block, length, 24);
ZYRA_BRIDGE_SIZE(grab_real, 24);
ZYRA_BRIDGE_AT(grab_real, value, 16);
ZYRA_BRIDGE_SIZE(grab_int64, 24);
ZYRA_BRIDGE_AT(grab_int64, value, 16);
ZYRA_BRIDGE_SIZE(grab_execute, 12);
ZYRA_BRIDGE_SIZE(grab_indexed, 20);
ZYRA_BRIDGE_AT(grab_indexed, extra, 16);
ZYRA_BRIDGE_SIZE(grab_control_arg, 12);
ZYRA_BRIDGE_SIZE(grab_dll_init, 48);
ZYRA_BRIDGE_AT(grab_dll_init, key, 8);
ZYRA_BRIDGE_AT(grab_dll_init, flags, 16);
ZYRA_BRIDGE_AT(grab_dll_init, option, 24);
ZYRA_BRIDGE_AT(grab_dll_init, host_value, 32);
ZYRA_BRIDGE_SIZE(grab_open_channel, 32);
ZYRA_BRIDGE_AT(grab_open_channel, handle, 16);
ZYRA_BRIDGE_SIZE(grab_pair_channels, 48);
ZYRA_BRIDGE_AT(grab_pair_channels, first_entry, 16);
ZYRA_BRIDGE_AT(grab_pair_channels, first_handle, 24);
ZYRA_BRIDGE_AT(grab_pair_channels, second_entry, 32);
ZYRA_BRIDGE_AT(grab_pair_channels, second_handle, 40);
ZYRA_BRIDGE_SIZE(grab_pair_channels_ex, 56);
ZYRA_BRIDGE_AT(grab_pair_channels_ex, constant, 12);
ZYRA_BRIDGE_AT(grab_pair_channels_ex, count, 16);
ZYRA_BRIDGE_AT(grab_pair_channels_ex, kind, 20);
ZYRA_BRIDGE_AT(grab_pair_channels_ex, first_entry, 24);
ZYRA_BRIDGE_AT(grab_pair_channels_ex, second_handle, 48);
ZYRA_BRIDGE_SIZE(grab_dll_trace, 24);
ZYRA_BRIDGE_AT(grab_dll_trace, mask, 16);
ZYRA_BRIDGE_SIZE(grab_serial_command, 32);
ZYRA_BRIDGE_AT(grab_serial_command, reply, 16);
ZYRA_BRIDGE_AT(grab_serial_command, reply_size, 24);
ZYRA_BRIDGE_SIZE(grab_serial_read_binary, 32);
ZYRA_BRIDGE_AT(grab_serial_read_binary, size, 16);
ZYRA_BRIDGE_AT(grab_serial_read_binary, argument, 24);
ZYRA_BRIDGE_SIZE(grab_paramblock, 24);
ZYRA_BRIDGE_AT(grab_paramblock, first, 16);
ZYRA_BRIDGE_AT(grab_paramblock, second, 20);
ZYRA_BRIDGE_SIZE(grab_alloc_buffers, 144);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region0_3, 28);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region4_5, 52);
ZYRA_BRIDGE_AT(grab_alloc_buffers, frame_count, 64);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region6_7, 68);
ZYRA_BRIDGE_AT(grab_alloc_buffers, context, 80);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region8_9, 88);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region15_16, 96);
ZYRA_BRIDGE_AT(grab_alloc_buffers, extra.second_region0_3, 104);
ZYRA_BRIDGE_AT(grab_alloc_buffers, extra.list.many_regions, 112);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region_count, 120);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region_list, 128);
ZYRA_BRIDGE_AT(grab_alloc_buffers, second_word17, 136);
ZYRA_BRIDGE_AT(grab_alloc_buffers, region18, 140);
ZYRA_BRIDGE_SIZE(grab_attach_userbuffers, 112);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, region0_3, 28);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, region4_5, 52);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, buffers, 64);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, buffer_count, 72);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, region6_7, 76);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, context, 88);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, region8_9, 96);
ZYRA_BRIDGE_AT(grab_attach_userbuffers, region18, 104);
ZYRA_BRIDGE_SIZE(grab_copy_frame, 80);
ZYRA_BRIDGE_AT(grab_copy_frame, destination, 8);
ZYRA_BRIDGE_AT(grab_copy_frame, geometry, 16);
ZYRA_BRIDGE_AT(grab_copy_frame, format_flags, 40);
ZYRA_BRIDGE_AT(grab_copy_frame, format_code, 44);
ZYRA_BRIDGE_AT(grab_copy_frame, format_value12, 52);
ZYRA_BRIDGE_AT(grab_copy_frame, format_value14, 54);
ZYRA_BRIDGE_AT(grab_copy_frame, format_value16, 56);
ZYRA_BRIDGE_AT(grab_copy_frame, argument60, 60);
ZYRA_BRIDGE_AT(grab_copy_frame, argument64, 64);
ZYRA_BRIDGE_AT(grab_copy_frame, pointer, 72);
ZYRA_BRIDGE_SIZE(grab_fire_trigger, 16);
ZYRA_BRIDGE_AT(grab_fire_trigger, kind, 12);
ZYRA_BRIDGE_SIZE(grab_open_subchannel, 32);
ZYRA_BRIDGE_AT(grab_open_subchannel, handle, 16);
ZYRA_BRIDGE_AT(grab_open_subchannel, option, 24);
ZYRA_BRIDGE_SIZE(grab_lock_frame, 24);
ZYRA_BRIDGE_AT(grab_lock_frame, row_bytes, 12);
ZYRA_BRIDGE_AT(grab_lock_frame, pointer, 16);
ZYRA_BRIDGE_SIZE(grab_framerange_lock, 32);
ZYRA_BRIDGE_AT(grab_framerange_lock, second, 24);
ZYRA_BRIDGE_SIZE(grab_copy_calibframe, 48);
ZYRA_BRIDGE_AT(grab_copy_calibframe, pointer, 16);
ZYRA_BRIDGE_AT(grab_copy_calibframe, value24, 24);
ZYRA_BRIDGE_AT(grab_copy_calibframe, values28, 28);
ZYRA_BRIDGE_SIZE(grab_indexed_pointer, 32);
ZYRA_BRIDGE_AT(grab_indexed_pointer, pointer, 16);
ZYRA_BRIDGE_SIZE(grab_set_transferbuffer, 32);
ZYRA_BRIDGE_AT(grab_set_transferbuffer, count, 16);
ZYRA_BRIDGE_AT(grab_set_transferbuffer, mode, 20);
ZYRA_BRIDGE_AT(grab_set_transferbuffer, entry_bytes, 24);
ZYRA_BRIDGE_SIZE(grab_four_values, 24);
ZYRA_BRIDGE_SIZE(grab_copy_data, 40);
ZYRA_BRIDGE_AT(grab_copy_data, destination, 16);
ZYRA_BRIDGE_AT(grab_copy_data, value24, 24);
ZYRA_BRIDGE_AT(grab_copy_data, length, 28);
ZYRA_BRIDGE_AT(grab_copy_data, value32, 32);
ZYRA_BRIDGE_SIZE(grab_named_param, 152);
ZYRA_BRIDGE_AT(grab_named_param, name, 16);
ZYRA_BRIDGE_AT(grab_named_param, value, 24);
ZYRA_BRIDGE_SIZE(grab_named_param_request, 160);
ZYRA_BRIDGE_AT(grab_named_param_request, record, 8);
ZYRA_BRIDGE_SIZE(grab_b800, 24);
ZYRA_BRIDGE_AT(grab_b800, first, 16);
ZYRA_BRIDGE_SIZE(grab_b810, 28);
ZYRA_BRIDGE_SIZE(grab_event_callback, 16);
ZYRA_BRIDGE_AT(grab_event_callback, context, 8);
ZYRA_BRIDGE_SIZE(grab_channel_info, 56);
ZYRA_BRIDGE_AT(grab_channel_info, least_frame_bytes, 8);
ZYRA_BRIDGE_AT(grab_channel_info, link_flags, 12);
ZYRA_BRIDGE_AT(grab_channel_info, largest_bundle_number, 24);
ZYRA_BRIDGE_AT(grab_channel_info, highest_pixel_clock, 32);
ZYRA_BRIDGE_AT(grab_channel_info, width_alignment, 44);
ZYRA_BRIDGE_AT(grab_channel_info, bundle_memory, 48);
ZYRA_BRIDGE_AT(grab_channel_info, buffer_limit, 52);
ZYRA_BRIDGE_SIZE(grab_used_by_other, 16);
ZYRA_BRIDGE_AT(grab_used_by_other, answer, 8);
ZYRA_BRIDGE_SIZE(grab_named_feature_query, 40);
ZYRA_BRIDGE_AT(grab_named_feature_query, name, 16);
ZYRA_BRIDGE_AT(grab_named_feature_query, answer, 24);
ZYRA_BRIDGE_AT(grab_named_feature_query, type, 32);
ZYRA_BRIDGE_SIZE(grab_register, 16);
ZYRA_BRIDGE_AT(grab_register, value, 8);
ZYRA_BRIDGE_SIZE(grab_memory_block, 24);
ZYRA_BRIDGE_AT(grab_memory_block, length, 16);
ZYRA_BRIDGE_AT(grab_memory_block, option, 20);
ZYRA_BRIDGE_SIZE(grab_register_block, 32);
ZYRA_BRIDGE_AT(grab_register_block, option2, 24);
ZYRA_BRIDGE_SIZE(grab_feature_attr, 40);
ZYRA_BRIDGE_AT(grab_feature_attr, values, 8);
ZYRA_BRIDGE_SIZE(grab_feature_value, 16);
ZYRA_BRIDGE_AT(grab_feature_value, value, 8);
ZYRA_BRIDGE_SIZE(grab_feature_int, 12);
ZYRA_BRIDGE_AT(grab_feature_int, value, 8);

#ifdef __cplusplus
}
#endif

#endif
