#pragma once
// What a benchmark reads of a child process while it runs, from /proc.
#include <sys/types.h>

namespace bench {

// Its resident memory (VmRSS) in KiB; -1 when the process is gone.
long ResidentKiB(pid_t Pid);

// The scheduler's run time of all its threads so far, in seconds; 0 when the process is gone.
double CpuSeconds(pid_t Pid);

}  // namespace bench
