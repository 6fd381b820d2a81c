// Sinks, filters and appenders of the logging system.
#include "runtime/kernel/logging/logging_appender.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kernelapi/shown_text.h"
#include "runtime/kernel/logging/log_file_open.h"

namespace qxrt {

void WriteFailureNotice::tell(int error) {
    // A stream sink made without diagnostics has a null pointer here and stays silent about its
    // failures.
    if (told_ || diagnostics_ == nullptr) return;
    told_ = true;
    diagnostics_->write(zeljixo::shownText("qxmk: " + what_ + " cannot be written: " + std::strerror(error)) + "\n");
}

void StreamSink::write(std::string_view bytes) {
    // Cleared so that an old error is not reported as this write's reason. If the failing call
    // sets none, EIO stands in.
    errno = 0;
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    // The flush comes first in the condition, so it runs even after a short write.
    if (std::fflush(stream_) != 0 || written != bytes.size()) notice_.tell(errno != 0 ? errno : EIO);
}

std::unique_ptr<FileSink> FileSink::open(const std::string& path, LogSink& diagnostics, std::string& error) {
    int reason = 0;
    const int descriptor = openLogFileDescriptor(path, reason);
    if (descriptor < 0) {
        error = "the log file \"" + path + "\" cannot be opened: " +
                (reason == ENXIO ? std::string("it is a FIFO that no process reads") : std::strerror(reason));
        return nullptr;
    }
    return std::unique_ptr<FileSink>(new FileSink(descriptor, path, diagnostics));
}

// Takes over the descriptor, which the destructor closes. Copying is deleted because two sinks
// would close the same one.
FileSink::FileSink(int descriptor, const std::string& path, LogSink& diagnostics)
    : descriptor_(descriptor), notice_("the log file \"" + path + "\"", &diagnostics) {}

FileSink::~FileSink() { ::close(descriptor_); }

// Lines are appended (O_APPEND), so after the cut they start at the file's new end.
void FileSink::startEmpty() { [[maybe_unused]] const int cut = ::ftruncate(descriptor_, 0); }

void FileSink::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes: if 60 of 100 are written, the loop goes on with
        // the remaining 40. A call interrupted by a signal is repeated.
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk; returning also
            // keeps the loop from running forever.
            notice_.tell(written < 0 ? errno : ENOSPC);
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A matching LevelMatch without acceptOnMatch denies, but a LevelRange in the same case stays
// neutral and leaves the decision to later filters. With a range of 4 to 6, level 3 is denied and
// level 5 is accepted or neutral.
FilterDecision LevelFilter::decide(std::int32_t eventLevel) const {
    switch (kind) {
        case Kind::LevelMatch:
            if (eventLevel != level) return FilterDecision::Neutral;
            return acceptOnMatch ? FilterDecision::Accept : FilterDecision::Deny;
        case Kind::LevelRange:
            if (minLevel != 0 && eventLevel < minLevel) return FilterDecision::Deny;
            if (maxLevel != 0 && eventLevel > maxLevel) return FilterDecision::Deny;
            return acceptOnMatch ? FilterDecision::Accept : FilterDecision::Neutral;
        case Kind::DenyAll:
            return FilterDecision::Deny;
    }
    return FilterDecision::Neutral;
}

// The sink is held by reference and must outlive the appender. An ownedSink, where given, lives as
// long as the appender does.
Appender::Appender(std::string name, PatternLayout layout, std::vector<LevelFilter> filters, LogSink& sink,
                   std::unique_ptr<LogSink> ownedSink)
    : name_(std::move(name)),
      layout_(std::move(layout)),
      filters_(std::move(filters)),
      ownedSink_(std::move(ownedSink)),
      sink_(sink) {}

bool Appender::accepts(std::int32_t level) const {
    for (const LevelFilter& filter : filters_) {
        const FilterDecision decision = filter.decide(level);
        // With a match on level 4 that accepts, followed by DenyAll, level 4 is taken at the first
        // filter. Level 5 is neutral there and denied by the second.
        if (decision != FilterDecision::Neutral) return decision == FilterDecision::Accept;
    }
    return true;
}

void Appender::append(const LogEvent& event, OutputEncoder& encoder) {
    if (!accepts(event.level)) return;
    layout_.format(event, text_);
    // The empty test must come first, since back() needs at least one character.
    if (text_.empty() || text_.back() != u'\n') text_.push_back(u'\n');
    // A sink that took the text is done; going on would write the line twice.
    if (sink_.writeText(text_)) return;
    encoder.encode(text_, bytes_);
    sink_.write(bytes_);
}

}  // namespace qxrt
