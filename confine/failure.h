// How the child tells the judge why the strategy could not be started: one line on the report
// socket, which the judge prints after "cannot start". The one sink of the box, every layer and
// the start itself.
#pragma once

// In the child: "layer: call: error", or "layer: call object: error" where object names what the
// call was made on, written to report in one piece and cut to 256 bytes. Safe between clone and
// exec: it allocates nothing and touches no lock.
void reportFailure(int report, const char *layer, const char *call, int error,
                   const char *object = nullptr);
