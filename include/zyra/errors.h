/* Result codes of the module: 1 (or a positive count or size) is success, a code with the top bit
 * set is a failure. Every code a host may see is named here; the English texts live with the module. */
#ifndef ZYRA_ERRORS_H
#define ZYRA_ERRORS_H

#include <stdint.h>

/* The codes are a table, aligned by hand. */
/* clang-format off */
#define ZYRA_OK 1

#define ZYRAERR_NONE                       ((int32_t)0x00000000u) /* "No error!" */
#define ZYRAERR_BUSY                       ((int32_t)0x80000101u) /* "Status is busy!" */
#define ZYRAERR_ABORT                      ((int32_t)0x80000102u) /* "Process Aborted!" */
#define ZYRAERR_NOTREADY                   ((int32_t)0x80000103u) /* "Status is not ready!" */
#define ZYRAERR_NOTSTABLE                  ((int32_t)0x80000104u) /* "Status is not stable!" */
#define ZYRAERR_UNSTABLE                   ((int32_t)0x80000105u) /* "Unstable error!" */
#define ZYRAERR_TIMEOUT                    ((int32_t)0x80000106u) /* "Process Timeout!" */
#define ZYRAERR_NOTBUSY                    ((int32_t)0x80000107u) /* "Status is not busy!" */
#define ZYRAERR_ALREADYUSED                ((int32_t)0x80000110u) /* "Other already used!" */
#define ZYRAERR_NORESOURCE                 ((int32_t)0x80000201u) /* "Out of resources!" */
#define ZYRAERR_NOMEMORY                   ((int32_t)0x80000203u) /* "Out of memory!" */
#define ZYRAERR_NOMODULE                   ((int32_t)0x80000204u) /* "No module!" */
#define ZYRAERR_NODRIVER                   ((int32_t)0x80000205u) /* "No driver!" */
#define ZYRAERR_NOCAMERA                   ((int32_t)0x80000206u) /* "No cameras!" */
#define ZYRAERR_NOGRABBER                  ((int32_t)0x80000207u) /* "No grabber!" */
#define ZYRAERR_INVALIDMODULE              ((int32_t)0x80000211u) /* "Invalid module!" */
#define ZYRAERR_INVALIDCOMMPORT            ((int32_t)0x80000212u) /* "Invalid comm port!" */
#define ZYRAERR_LOSTFRAME                  ((int32_t)0x80000301u) /* "Lost Frame detected!" */
#define ZYRAERR_COOLINGTROUBLE             ((int32_t)0x80000302u) /* "Cooling Trouble!" */
#define ZYRAERR_NOTRIGGER                  ((int32_t)0x80000303u) /* "No Trigger!" */
#define ZYRAERR_TEMPERATURETROUBLE         ((int32_t)0x80000304u) /* "Temperature trouble!" */
#define ZYRAERR_TOOFREQUENTTRIGGER         ((int32_t)0x80000305u) /* "Too Frequent Trigger!" */
#define ZYRAERR_INVALIDIMAGE               ((int32_t)0x80000321u) /* "Invalid Image!" */
#define ZYRAERR_UNKNOWNMSGID               ((int32_t)0x80000801u) /* "Unknown Message ID!" */
#define ZYRAERR_UNKNOWNSTRID               ((int32_t)0x80000802u) /* "Unknown String ID!" */
#define ZYRAERR_UNKNOWNPARAMID             ((int32_t)0x80000803u) /* "Unknown Parameter ID!" */
#define ZYRAERR_UNKNOWNBITSTYPE            ((int32_t)0x80000804u) /* "Unknown/Non-Suppoted Bits Type!" */
#define ZYRAERR_UNKNOWNDATATYPE            ((int32_t)0x80000805u) /* "Unknown/Non-Suppoted Data Type!" */
#define ZYRAERR_CAMERAINVALID              ((int32_t)0x80000806u) /* "Invalid Camera!" */
#define ZYRAERR_INVALIDHANDLE              ((int32_t)0x80000807u) /* "Invalid Handle!" */
#define ZYRAERR_INVALIDPARAM               ((int32_t)0x80000808u) /* "Invalid Parameter!" */
#define ZYRAERR_INVALIDVALUE               ((int32_t)0x80000821u) /* "Invalid Value!" */
#define ZYRAERR_OUTOFRANGE                 ((int32_t)0x80000822u) /* "Value is out of range!" */
#define ZYRAERR_NOTWRITABLE                ((int32_t)0x80000823u) /* "Property is not writable!" */
#define ZYRAERR_NOTREADABLE                ((int32_t)0x80000824u) /* "Property is not readable!" */
#define ZYRAERR_INVALIDPROPERTY            ((int32_t)0x80000825u) /* "Invalid Property!" */
#define ZYRAERR_NEWAPIREQUIRED             ((int32_t)0x80000826u) /* "New API has to be used!" */
#define ZYRAERR_WRONGHANDSHAKE             ((int32_t)0x80000827u) /* "Unexpected camera handshake!" */
#define ZYRAERR_NOPROPERTYID               ((int32_t)0x80000828u) /* "No returnable property ID!" */
#define ZYRAERR_INVALIDCHANNEL             ((int32_t)0x80000829u) /* "Invalid Channel!" */
#define ZYRAERR_INVALIDVIEW                ((int32_t)0x8000082Au) /* "Invalid View!" */
#define ZYRAERR_INVALIDSUBARRAY            ((int32_t)0x8000082Bu) /* "Invalid Subarray!" */
#define ZYRAERR_NOVALUETEXT                ((int32_t)0x8000082Du) /* "No Value Text!" */
#define ZYRAERR_WRONGPROPERTYVALUE         ((int32_t)0x8000082Eu) /* "Wrong Property Value!" */
#define ZYRAERR_NOTSAMEPAIR                ((int32_t)0x80000830u) /* "Not Same Parameter by Pair!" */
#define ZYRAERR_FRAMEBUNDLEON              ((int32_t)0x80000832u) /* "FrameBundle mode should be OFF!" */
#define ZYRAERR_INVALIDFRAMEINDEX          ((int32_t)0x80000833u) /* "Invalid Frame Index!" */
#define ZYRAERR_INVALIDSESSIONINDEX        ((int32_t)0x80000834u) /* "Invalid Session Index!" */
#define ZYRAERR_NOCORRECTIONDATA           ((int32_t)0x80000838u) /* "No Correction Data!" */
#define ZYRAERR_VALUEBYCHANNEL             ((int32_t)0x80000839u) /* "Independent value by Channel!" */
#define ZYRAERR_VALUEBYVIEW                ((int32_t)0x8000083Au) /* "Independent value by View!" */
#define ZYRAERR_INVALIDCALIBSETTING        ((int32_t)0x8000083Eu) /* "Invaild Calibration Setting" */
#define ZYRAERR_LESSSYSTEMMEMORY           ((int32_t)0x8000083Fu) /* "Less system Memory" */
#define ZYRAERR_INVALIDADDRESS             ((int32_t)0x80000841u) /* "Internal error: Invalid address" */
#define ZYRAERR_INVALIDSELECTEDLINES       ((int32_t)0x80000842u) /* "Invalid selected lines!" */
#define ZYRAERR_INVALIDGAINREGIONS         ((int32_t)0x80000843u) /* "Invalid Realtime Gain Correct Regions" */
#define ZYRAERR_INVALIDLINESENSORREGIONS   ((int32_t)0x80000844u) /* "Invalid Multi Line Sensor Regions" */
#define ZYRAERR_INSTALLINPROGRESS          ((int32_t)0x80000F00u) /* "Device Installation In Progress!" */
#define ZYRAERR_UNREACH                    ((int32_t)0x80000F01u) /* "Unreach error!" */
#define ZYRAERR_NOTIMPLEMENT               ((int32_t)0x80000F02u) /* "Not implemented!" */
#define ZYRAERR_NOTSUPPORT                 ((int32_t)0x80000F03u) /* "Not supported!" */
#define ZYRAERR_MISSINGFRAME               ((int32_t)0x80000F06u) /* "Missing Frame Trouble detected!" */
#define ZYRAERR_NOCONNECTION               ((int32_t)0x80000F07u) /* "No camera connection!" */
#define ZYRAERR_DELAYEDFRAME               ((int32_t)0x80000F09u) /* "Delayed Frame!" */
#define ZYRAERR_GRABBERFIRMWARE            ((int32_t)0x80001002u) /* "Frame Grabber needs firemware update!" */
#define ZYRAERR_FAILOPENBUS                ((int32_t)0x81001001u) /* "Failed to open bus connection!" */
#define ZYRAERR_FAILOPENCAMERA             ((int32_t)0x82001001u) /* "Failed to open camera connection!" */
#define ZYRAERR_DEVICEPROBLEM              ((int32_t)0x82001002u) /* "Device Problem is occured!" */
#define ZYRAERR_CAMERAREADFAIL             ((int32_t)0x83001002u) /* "Failed to read from the camera!" */
#define ZYRAERR_CAMERAWRITEFAIL            ((int32_t)0x83001003u) /* "Failed to write to the camera!" */
#define ZYRAERR_CONFLICTCOMMPORT           ((int32_t)0x83001004u) /* "Conflict COM port!" */
#define ZYRAERR_OPTICSUNPLUGGED            ((int32_t)0x83001005u) /* "Optics block is unplugged!" */
#define ZYRAERR_FAILCALIBRATION            ((int32_t)0x83001006u) /* "Failed to calibrate!" */
#define ZYRAERR_NOCALIBDATA                ((int32_t)0x83001007u) /* "Not Found Calibration Data!" */
#define ZYRAERR_INCORRECTCABLE             ((int32_t)0x83001008u) /* "Incorrect Cable Connection!" */
#define ZYRAERR_MISMATCHCONFIG             ((int32_t)0x83001011u) /* "Mismatch Configuration!" */
#define ZYRAERR_INVALIDPARAM5              ((int32_t)0x84000105u) /* "5th parameter is invalid!" */
#define ZYRAERR_INVALIDPARAM7              ((int32_t)0x84000107u) /* "7th parameter is invalid!" */
#define ZYRAERR_INVALIDPARAM8              ((int32_t)0x84000108u) /* "8th parameter is invalid!" */
#define ZYRAERR_INVALIDPARAM9              ((int32_t)0x84000109u) /* "9th parameter is invalid!" */
#define ZYRAERR_RECFAILOPEN                ((int32_t)0x84001001u) /* "ZYRAREC failed to open the file!" */
#define ZYRAERR_INVALIDRECHANDLE           ((int32_t)0x84001002u) /* "ZYRAREC is invalid handle!" */
#define ZYRAERR_RECFAILWRITE               ((int32_t)0x84001003u) /* "ZYRAREC failed to write the data!" */
#define ZYRAERR_RECFAILREAD                ((int32_t)0x84001004u) /* "ZYRAREC failed to read the data!" */
#define ZYRAERR_RECORDING                  ((int32_t)0x84001005u) /* "ZYRAREC is recording data now!" */
#define ZYRAERR_RECSESSIONFULL             ((int32_t)0x84001006u) /* "ZYRAREC writes full frame of the session!" */
#define ZYRAERR_ALREADYOCCUPIED            ((int32_t)0x84001007u) /* "ZYRAREC handle is already occupied by other HZYRA!" */
#define ZYRAERR_USERDATATOOLARGE           ((int32_t)0x84001008u) /* "ZYRAREC is set the large value to user data size!" */
#define ZYRAERR_INVALIDWAITHANDLE          ((int32_t)0x84002001u) /* "ZYRAWAIT is invalid handle!" */
#define ZYRAERR_INVALIDINITOPTIONBYTES     ((int32_t)0xA4010003u) /* "API_INIT has a invalid parameter is initoptionbytes!" */
#define ZYRAERR_INVALIDINITOPTION          ((int32_t)0xA4010004u) /* "API_INIT has a invalid parameter is initoption!" */
#define ZYRAERR_INITIALIZING               ((int32_t)0xB0000001u) /* "Still initializing!" */

#define ZYRAERR_RUNTIMEVERSION             ((int32_t)0x84002002u) /* the camera needs a newer runtime; no text of its own */
#define ZYRAERR_WIN32                      ((int32_t)0x80000000u) /* a system error without a code of its own */
#define ZYRAERR_WIN32_BASE                 ((int32_t)0x8E000000u) /* plus the system error number, for the mapped system errors */
#define ZYRAERR_INITOPTION_BASE            ((int32_t)0xA401C000u) /* plus the index of an invalid or repeated init option */

/* Data-reduced "VTRI" blocks that fail their checks; no texts of their own */
#define ZYRAERR_BLOCKTAG                   ((int32_t)0x84003001u) /* the block or its section lacks its tag */
#define ZYRAERR_BLOCKVERSION               ((int32_t)0x84003002u) /* the block or its section has another version */
#define ZYRAERR_BLOCKERROR                 ((int32_t)0x84003003u) /* the block's error word is set */
#define ZYRAERR_BLOCKSIZE                  ((int32_t)0x84004004u) /* the size word is 0 or does not fit the buffer */
#define ZYRAERR_BLOCKOVERRUN               ((int32_t)0x84004005u) /* a row entry, a row or a run leaves the block */

/* Frames the host asks for that the view flagged or never captured; no texts of their own */
#define ZYRAERR_VIEWLOSTFRAME              ((int32_t)0x80000F0Au) /* the view lost a frame it had received */
#define ZYRAERR_VIEWDROPPEDFRAME           ((int32_t)0x80000F0Bu) /* the view dropped the frame */
#define ZYRAERR_INVALIDPARAM3              ((int32_t)0x84000103u) /* the frame options ask for what the view cannot do */
#define ZYRAERR_NOFRAMETORECORD            ((int32_t)0x84001804u) /* buffer recording before any frame was captured */

/* Connection faults that the grabber's status checks pass through as they are */
#define ZYRAERR_CONNECTIONFAULT            ((int32_t)0x80000F04u) /* the grabber reports a fault of the camera link */

/* Frames a grabber view can no longer hand out or pass on; no texts of their own */
#define ZYRAERR_FRAMEGONE                  ((int32_t)0x80000F08u) /* the frame has left the ring */
#define ZYRAERR_NOFRAMECOUNT               ((int32_t)0x80000F10u) /* buffered recording found a negative frame count */
#define ZYRAERR_FRAMESKIPPED               ((int32_t)0x83001010u) /* the camera passed the frame over; capture goes on */

/* A record file that cannot take the camera's record alignment; no text of its own */
#define ZYRAERR_RECALIGNMENT               ((int32_t)0x84001009u) /* a realignment would discard what the file holds */

/* A VEXA camera that refuses to be opened as it stands; no texts of their own */
#define ZYRAERR_FIRMWARELEVEL              ((int32_t)0x84002003u) /* the camera's firmware level is not the one the model needs */
#define ZYRAERR_CAMERACONFIGMODE           ((int32_t)0x84002004u) /* the camera is in its configuration mode */

/* clang-format on */

#endif
