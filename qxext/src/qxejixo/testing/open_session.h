// An open grid job session for the tests of the steps that work inside one
// (the job set-up, the marker files): opened on the harness's request when
// made, released when it goes. Each test's request is the harness's, so the
// options it sets before the session is made are the ones the steps see.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qxext/src/qxejixo/job_session.h"
#include "qxext/src/qxejixo/job_setup.h"
#include "qxext/src/qxejixo/testing/service_harness.h"

namespace zeljixo::testing {

class OpenSession {
public:
    explicit OpenSession(ServiceHarness& harness)
        : status(getGridInfoFromMetadata(&harness.request(), &session, &connect, &spec)) {}
    ~OpenSession() { releaseJobSession(&session, &connect, &spec); }
    OpenSession(const OpenSession&) = delete;
    OpenSession& operator=(const OpenSession&) = delete;

    StatusCode setUp() { return setupJobInfoForLaunch(&session, &spec); }

    JobSession session{};
    QxGridConnectInfo connect{};
    QxGridJobSpec spec{};
    StatusCode status;  // of the opening (members above are made first)
};

// A file with that content, made in the harness's scratch directory.
inline std::filesystem::path makeFile(const ServiceHarness& harness, std::string_view name,
                                      std::string_view content = "echo hi\n") {
    const std::filesystem::path path = harness.scratch() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path;
}

// What a file holds, whole.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in a directory, sorted.
inline std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The job directory's name for the harness's clock: "ZELJIXO-", the
// 23-unit stamp, "_" and the job name.
inline std::string jobDirectoryName(const ServiceHarness& harness, std::string_view jobName) {
    const QxDateTimeRecord& t = harness.now;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u_%02u.%02u.%02u.%03u", unsigned{t.year},
                  unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                  unsigned{t.second}, unsigned{t.millisecond});
    return "ZELJIXO-" + std::string(stamp) + "_" + std::string(jobName);
}

}  // namespace zeljixo::testing
