// The English texts of the result codes, and the conversions of system errors and of the older
// requests' property errors into result codes. The texts are part of the host interface, spelling
// included: hosts compare them.
#include "base/result.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/files.h"

namespace zyra {
namespace {

struct error_text_row {
  int32_t code;
  const char* text;
};

constexpr error_text_row k_errorTexts[] = {
    {.code = ZYRAERR_NONE, .text = "No error!"},
    {.code = ZYRAERR_BUSY, .text = "Status is busy!"},
    {.code = ZYRAERR_ABORT, .text = "Process Aborted!"},
    {.code = ZYRAERR_NOTREADY, .text = "Status is not ready!"},
    {.code = ZYRAERR_NOTSTABLE, .text = "Status is not stable!"},
    {.code = ZYRAERR_UNSTABLE, .text = "Unstable error!"},
    {.code = ZYRAERR_TIMEOUT, .text = "Process Timeout!"},
    {.code = ZYRAERR_NOTBUSY, .text = "Status is not busy!"},
    {.code = ZYRAERR_ALREADYUSED, .text = "Other already used!"},
    {.code = ZYRAERR_NORESOURCE, .text = "Out of resources!"},
    {.code = ZYRAERR_NOMEMORY, .text = "Out of memory!"},
    {.code = ZYRAERR_NOMODULE, .text = "No module!"},
    {.code = ZYRAERR_NODRIVER, .text = "No driver!"},
    {.code = ZYRAERR_NOCAMERA, .text = "No cameras!"},
    {.code = ZYRAERR_NOGRABBER, .text = "No grabber!"},
    {.code = ZYRAERR_INVALIDMODULE, .text = "Invalid module!"},
    {.code = ZYRAERR_INVALIDCOMMPORT, .text = "Invalid comm port!"},
    {.code = ZYRAERR_LOSTFRAME, .text = "Lost Frame detected!"},
    {.code = ZYRAERR_COOLINGTROUBLE, .text = "Cooling Trouble!"},
    {.code = ZYRAERR_NOTRIGGER, .text = "No Trigger!"},
    {.code = ZYRAERR_TEMPERATURETROUBLE, .text = "Temperature trouble!"},
    {.code = ZYRAERR_TOOFREQUENTTRIGGER, .text = "Too Frequent Trigger!"},
    {.code = ZYRAERR_INVALIDIMAGE, .text = "Invalid Image!"},
    {.code = ZYRAERR_UNKNOWNMSGID, .text = "Unknown Message ID!"},
    {.code = ZYRAERR_UNKNOWNSTRID, .text = "Unknown String ID!"},
    {.code = ZYRAERR_UNKNOWNPARAMID, .text = "Unknown Parameter ID!"},
    {.code = ZYRAERR_UNKNOWNBITSTYPE, .text = "Unknown/Non-Suppoted Bits Type!"},
    {.code = ZYRAERR_UNKNOWNDATATYPE, .text = "Unknown/Non-Suppoted Data Type!"},
    {.code = ZYRAERR_CAMERAINVALID, .text = "Invalid Camera!"},
    {.code = ZYRAERR_INVALIDHANDLE, .text = "Invalid Handle!"},
    {.code = ZYRAERR_INVALIDPARAM, .text = "Invalid Parameter!"},
    {.code = ZYRAERR_INVALIDVALUE, .text = "Invalid Value!"},
    {.code = ZYRAERR_OUTOFRANGE, .text = "Value is out of range!"},
    {.code = ZYRAERR_NOTWRITABLE, .text = "Property is not writable!"},
    {.code = ZYRAERR_NOTREADABLE, .text = "Property is not readable!"},
    {.code = ZYRAERR_INVALIDPROPERTY, .text = "Invalid Property!"},
    {.code = ZYRAERR_NEWAPIREQUIRED, .text = "New API has to be used!"},
    {.code = ZYRAERR_WRONGHANDSHAKE, .text = "Unexpected camera handshake!"},
    {.code = ZYRAERR_NOPROPERTYID, .text = "No returnable property ID!"},
    {.code = ZYRAERR_INVALIDCHANNEL, .text = "Invalid Channel!"},
    {.code = ZYRAERR_INVALIDVIEW, .text = "Invalid View!"},
    {.code = ZYRAERR_INVALIDSUBARRAY, .text = "Invalid Subarray!"},
    {.code = ZYRAERR_NOVALUETEXT, .text = "No Value Text!"},
    {.code = ZYRAERR_WRONGPROPERTYVALUE, .text = "Wrong Property Value!"},
    {.code = ZYRAERR_NOTSAMEPAIR, .text = "Not Same Parameter by Pair!"},
    {.code = ZYRAERR_FRAMEBUNDLEON, .text = "FrameBundle mode should be OFF!"},
    {.code = ZYRAERR_INVALIDFRAMEINDEX, .text = "Invalid Frame Index!"},
    {.code = ZYRAERR_INVALIDSESSIONINDEX, .text = "Invalid Session Index!"},
    {.code = ZYRAERR_NOCORRECTIONDATA, .text = "No Correction Data!"},
    {.code = ZYRAERR_VALUEBYCHANNEL, .text = "Independent value by Channel!"},
    {.code = ZYRAERR_VALUEBYVIEW, .text = "Independent value by View!"},
    {.code = ZYRAERR_INVALIDCALIBSETTING, .text = "Invaild Calibration Setting"},
    {.code = ZYRAERR_LESSSYSTEMMEMORY, .text = "Less system Memory"},
    {.code = ZYRAERR_INVALIDADDRESS, .text = "Internal error: Invalid address"},
    {.code = ZYRAERR_INVALIDSELECTEDLINES, .text = "Invalid selected lines!"},
    {.code = ZYRAERR_INVALIDGAINREGIONS, .text = "Invalid Realtime Gain Correct Regions"},
    {.code = ZYRAERR_INVALIDLINESENSORREGIONS, .text = "Invalid Multi Line Sensor Regions"},
    {.code = ZYRAERR_INSTALLINPROGRESS, .text = "Device Installation In Progress!"},
    {.code = ZYRAERR_UNREACH, .text = "Unreach error!"},
    {.code = ZYRAERR_NOTIMPLEMENT, .text = "Not implemented!"},
    {.code = ZYRAERR_NOTSUPPORT, .text = "Not supported!"},
    {.code = ZYRAERR_MISSINGFRAME, .text = "Missing Frame Trouble detected!"},
    {.code = ZYRAERR_NOCONNECTION, .text = "No camera connection!"},
    {.code = ZYRAERR_DELAYEDFRAME, .text = "Delayed Frame!"},
    {.code = ZYRAERR_GRABBERFIRMWARE, .text = "Frame Grabber needs firemware update!"},
    {.code = ZYRAERR_FAILOPENBUS, .text = "Failed to open bus connection!"},
    {.code = ZYRAERR_FAILOPENCAMERA, .text = "Failed to open camera connection!"},
    {.code = ZYRAERR_DEVICEPROBLEM, .text = "Device Problem is occured!"},
    {.code = ZYRAERR_CAMERAREADFAIL, .text = "Failed to read from the camera!"},
    {.code = ZYRAERR_CAMERAWRITEFAIL, .text = "Failed to write to the camera!"},
    {.code = ZYRAERR_CONFLICTCOMMPORT, .text = "Conflict COM port!"},
    {.code = ZYRAERR_OPTICSUNPLUGGED, .text = "Optics block is unplugged!"},
    {.code = ZYRAERR_FAILCALIBRATION, .text = "Failed to calibrate!"},
    {.code = ZYRAERR_NOCALIBDATA, .text = "Not Found Calibration Data!"},
    {.code = ZYRAERR_INCORRECTCABLE, .text = "Incorrect Cable Connection!"},
    {.code = ZYRAERR_MISMATCHCONFIG, .text = "Mismatch Configuration!"},
    {.code = ZYRAERR_INVALIDPARAM5, .text = "5th parameter is invalid!"},
    {.code = ZYRAERR_INVALIDPARAM7, .text = "7th parameter is invalid!"},
    {.code = ZYRAERR_INVALIDPARAM8, .text = "8th parameter is invalid!"},
    {.code = ZYRAERR_INVALIDPARAM9, .text = "9th parameter is invalid!"},
    {.code = ZYRAERR_RECFAILOPEN, .text = "ZYRAREC failed to open the file!"},
    {.code = ZYRAERR_INVALIDRECHANDLE, .text = "ZYRAREC is invalid handle!"},
    {.code = ZYRAERR_RECFAILWRITE, .text = "ZYRAREC failed to write the data!"},
    {.code = ZYRAERR_RECFAILREAD, .text = "ZYRAREC failed to read the data!"},
    {.code = ZYRAERR_RECORDING, .text = "ZYRAREC is recording data now!"},
    {.code = ZYRAERR_RECSESSIONFULL, .text = "ZYRAREC writes full frame of the session!"},
    {.code = ZYRAERR_ALREADYOCCUPIED, .text = "ZYRAREC handle is already occupied by other HZYRA!"},
    {.code = ZYRAERR_USERDATATOOLARGE, .text = "ZYRAREC is set the large value to user data size!"},
    {.code = ZYRAERR_INVALIDWAITHANDLE, .text = "ZYRAWAIT is invalid handle!"},
    {.code = ZYRAERR_INVALIDINITOPTIONBYTES, .text = "API_INIT has a invalid parameter is initoptionbytes!"},
    {.code = ZYRAERR_INVALIDINITOPTION, .text = "API_INIT has a invalid parameter is initoption!"},
    {.code = ZYRAERR_INITIALIZING, .text = "Still initializing!"},
};

constexpr const char* k_undescribable = "Undescribable!";

// System error numbers that file and calibration code tell apart.
enum win32_error : uint32_t {
  file_not_found = 2,
  path_not_found = 3,
  write_fault = 29,
  read_fault = 30,
  file_exists = 80,
  open_failed = 110,
  already_exists = 183,
  no_access = 998,
};

struct win32_error_row {
  uint32_t win32;
  int32_t code;
};

constexpr int32_t win32_code(uint32_t number) { return static_cast<int32_t>(ZYRAERR_WIN32_BASE | number); }

// "File exists" and "already exists" are one condition to the callers, so both take the latter's number.
constexpr win32_error_row k_win32Errors[] = {
    {.win32 = file_not_found, .code = win32_code(file_not_found)},
    {.win32 = path_not_found, .code = win32_code(path_not_found)},
    {.win32 = write_fault, .code = win32_code(write_fault)},
    {.win32 = read_fault, .code = win32_code(read_fault)},
    {.win32 = file_exists, .code = win32_code(already_exists)},
    {.win32 = already_exists, .code = win32_code(already_exists)},
    {.win32 = open_failed, .code = win32_code(open_failed)},
    {.win32 = no_access, .code = win32_code(no_access)},
};

constexpr int32_t k_coarseInvalidParam[] = {
    ZYRAERR_INVALIDVALUE,   ZYRAERR_OUTOFRANGE,     ZYRAERR_NOTWRITABLE, ZYRAERR_NOTREADABLE,
    ZYRAERR_WRONGHANDSHAKE, ZYRAERR_INVALIDCHANNEL, ZYRAERR_INVALIDVIEW, ZYRAERR_NOVALUETEXT,
};

}  // namespace

const char* error_text(int32_t code) {
  const auto* row = std::find_if(std::begin(k_errorTexts), std::end(k_errorTexts),
                                 [code](const error_text_row& r) { return r.code == code; });
  return row == std::end(k_errorTexts) ? k_undescribable : row->text;
}

int32_t error_from_win32(uint32_t win32_error) {
  const auto* row = std::find_if(std::begin(k_win32Errors), std::end(k_win32Errors),
                                 [win32_error](const win32_error_row& r) { return r.win32 == win32_error; });
  return row == std::end(k_win32Errors) ? ZYRAERR_WIN32 : row->code;
}

int32_t error_from_last_win32_error() { return error_from_win32(platform::last_error()); }

int32_t map_legacy_error(int32_t code) {
  if (std::find(std::begin(k_coarseInvalidParam), std::end(k_coarseInvalidParam), code) !=
      std::end(k_coarseInvalidParam))
    return ZYRAERR_INVALIDPARAM;
  if (code == ZYRAERR_INVALIDPROPERTY) return ZYRAERR_NOTSUPPORT;
  return code;
}

}  // namespace zyra
