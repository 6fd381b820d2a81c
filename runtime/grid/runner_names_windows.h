// The named objects of a runner on Windows, named after the runner's pid,
// which the provider checks against the runner's identity before it uses
// them: the event by which the runner is asked to end its job, and the job
// object that holds the job's processes.
#pragma once

#include <string>

namespace qxgrid {

inline std::wstring runnerEventName(int pid) { return L"Local\\zeljixo-runner-" + std::to_wstring(pid); }
inline std::wstring runnerJobName(int pid) { return L"Local\\zeljixo-job-" + std::to_wstring(pid); }

}  // namespace qxgrid
