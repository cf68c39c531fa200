/* What a test or the example host may ask of the simulated bridge library beside its `grabproc`.
 * ZYRA_SIM_CAMERAS chooses its cameras ("MODEL[=TEXT][@FIRMWARE],...", one a channel, TEXT the
 * model that a camera naming itself on its serial line answers; unset: one of each model).
 * ZYRA_SIM_LOG names a file that receives one line for each request, in order, and the lines
 * "loaded" and "unloaded": its running number, its time in microseconds since the library was
 * loaded, the handle, the request and the item, and what the request carries (sim_request_log.h).
 * The settings below read through one parser (sim/cameras/sim_settings.h); one that does not read
 * is refused whole, with a line on standard error:
 * ZYRA_SIM_FAIL_REQUEST ("N[:CODE]" or "REQ#N[:CODE]", separated by ",") makes the N-th request
 * from each initialisation of the library on (the initialisation is 1), or the N-th request of code
 * REQ (hex) on any channel, fail with CODE, decimal or "0x" and hex, or else with
 * ZYRAERR_DEVICEPROBLEM. ZYRA_SIM_CHANNEL_WORDS ("OFFSET=VALUE;...", "OFFSET/1=VALUE" for one byte)
 * sets little-endian words of every channel's record, as a grabber that limits the exposure sets
 * bit 0x20000000 of the word at 12. ZYRA_SIM_GRABBER_STATE=stuck keeps every grabber's state running
 * once it has started a capture. ZYRA_SIM_GENICAM_FAULTS makes each GenICam camera go wrong:
 * "NAME:refuse" fails every write of the feature NAME, "NAME#N:refuse" or "NAME:N" only its N-th
 * write (1 the first), and "sampling:error" or "sampling:stuck" makes its samplings, stores and
 * loads end in "Error" or never end. ZYRA_SIM_VEXA_FAULTS makes commands of each VEXA camera go
 * wrong: "N:FAULT,..." for the N-th command it hears (0 the first), "*:FAULT" for every command,
 * "TEXT:FAULT" for every command that begins with TEXT, "TEXT#N:FAULT" for the N-th of them (1 the
 * first) and "calibrating:FAULT" for the status queries of a calibration once it has started
 * ("?BGQ" after "BGS"), where FAULT is read or write (the line fails), E0, E3 or E8 (the camera's
 * error reply), echo (the echo of another command), overlong (a reply longer than any buffer) or
 * silence (no reply); "fN:untransferred" makes frame N of each capture end its exposure and never
 * arrive, and "cable:miswired" makes the channel report the camera's cable in the wrong connector.
 * ZYRA_SIM_VEXA_VALUES ("NAME=VALUE;...") gives commands the values the camera starts with, and
 * "NAME=V1,...,Vn" the replies of successive queries, the last repeating ("\," is a comma of a
 * value); for a calibration status ("BGQ=E") they are what its calibrations answer after their 'S'
 * replies, the camera reporting its own before the first. ZYRA_SIM_GEN2_FAULTS and
 * ZYRA_SIM_GEN2_VALUES do the same for each command-set line sensor, with the faults refuse, silence,
 * malformed, short, read, write and hang, and "calibration:fail", "calibration:stuck" and
 * "lookup:stuck"; "bridge=named" among its values makes the bridge name the camera. */
#ifndef ZYRA_SIM_BRGSIM_H
#define ZYRA_SIM_BRGSIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The models it can simulate, one a line: the name for ZYRA_SIM_CAMERAS, a blank and a description.
 * Answers the bytes the whole text needs with its terminator; writes at most `size` of them. */
typedef int32_t (*brgsim_models_fn)(char* text, int32_t size);
#define BRGSIM_MODELS_ENTRY "brgsim_models"

/* The models that give the module no camera when their channel is alone, one a line: the name, a
 * blank and why. Answers and writes as brgsim_models does. */
#define BRGSIM_MODEL_NOTES_ENTRY "brgsim_model_notes"

/* Frames of every channel come by themselves (0) or only when stepped (1). */
typedef void (*brgsim_manual_frames_fn)(int32_t manual);
#define BRGSIM_MANUAL_FRAMES_ENTRY "brgsim_manual_frames"

/* Delivers up to `count` frames on the channel now; answers how many. */
typedef int32_t (*brgsim_step_frames_fn)(uint64_t channel, int32_t count);
#define BRGSIM_STEP_FRAMES_ENTRY "brgsim_step_frames"

/* What the n-th request from now (1 is the next, counting every request to grabproc) does instead
 * of its ordinary answer: fail with `value` as its result, lie (answer as usual, but with `value`
 * in place of a value item's answer), or stay silent (answer ZYRAERR_TIMEOUT, as a camera that
 * says nothing). Each scripted request acts once. */
#define BRGSIM_FAIL 1
#define BRGSIM_LIE 2
#define BRGSIM_SILENT 3
typedef void (*brgsim_script_request_fn)(int32_t nth, int32_t behaviour, int32_t value);
#define BRGSIM_SCRIPT_REQUEST_ENTRY "brgsim_script_request"

/* What goes wrong on a channel from now: its next frame is lost (the grabber reports a capture
 * error in its place), its camera is unplugged (the grabber reports the lost connection, its
 * connection state stays 1 and no frame comes any more), the copy of its next frame fails with
 * `value` as its result, or its next frame comes with `value` - 1 more in a burst, all in the ring
 * before the first is reported, or the next data-reduced block carries `value` (as an unsigned
 * word) as its size word, whatever it holds, or the next data-reduced block is `value` bytes
 * longer before its trailer, as a camera's block that outgrows the frame, or its next stop fails
 * with `value` (a negative result) and the capture runs on (a wait for its stop then answers at
 * once, with the capture still busy), or the events of its next frame come
 * late: after the stop, once the module asks for the next start, and before the grabber starts
 * again, or its next start answers only once the capture's first frame has been copied, or after
 * `value` ms of real time, as a grabber whose first frame is copied while its start is still on its
 * way. A frame that takes the ring place of one not yet copied raises the grabber's FIFO
 * overflow. Answers 1, or 0 for an unknown channel or fault. */
#define BRGSIM_LOSE_FRAME 1
#define BRGSIM_UNPLUG 2
#define BRGSIM_FAIL_COPY 3
#define BRGSIM_BURST 4
#define BRGSIM_BLOCK_SIZE 5
#define BRGSIM_BLOCK_GROWTH 6
#define BRGSIM_FAIL_STOP 7
#define BRGSIM_LATE_EVENTS 8
#define BRGSIM_COPY_IN_START 9
typedef int32_t (*brgsim_channel_fault_fn)(uint64_t channel, int32_t fault, int32_t value);
#define BRGSIM_CHANNEL_FAULT_ENTRY "brgsim_channel_fault"

#ifdef __cplusplus
}
#endif

#endif
