// Sinks, filters and appenders of the logging system.
#include "runtime/kernel/logging/logging_appender.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qxrt {

void StreamSink::write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    std::fflush(stream_);
}

std::unique_ptr<FileSink> FileSink::open(const std::string& path, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        error = "the log file \"" + path + "\" cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<FileSink>(new FileSink(file));
}

FileSink::~FileSink() { std::fclose(file_); }

// Lines are appended ("ab"), so after the cut they start at the file's new end.
void FileSink::startEmpty() {
    std::fflush(file_);
    [[maybe_unused]] const int cut = ftruncate(fileno(file_), 0);
}

void FileSink::write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
}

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
        if (decision != FilterDecision::Neutral) return decision == FilterDecision::Accept;
    }
    return true;
}

void Appender::append(const LogEvent& event, OutputEncoder& encoder) {
    if (!accepts(event.level)) return;
    layout_.format(event, text_);
    if (text_.empty() || text_.back() != u'\n') text_.push_back(u'\n');
    if (sink_.writeText(text_)) return;
    encoder.encode(text_, bytes_);
    sink_.write(bytes_);
}

}  // namespace qxrt
