// Appenders: where log lines go (a sink), which lines they take (filters) and
// how a line looks (the pattern layout).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/kernel/logging/logging_event.h"
#include "runtime/kernel/logging/logging_text.h"
#include "runtime/kernel/logging/pattern_layout.h"

namespace qxrt {

// Receives the finished bytes of each line. Tests put their own sink in place
// of the console.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view bytes) = 0;
    // A sink that shows text itself takes the line's UTF-16 text here and
    // returns true; the others get the line's bytes through write.
    virtual bool writeText(std::u16string_view) { return false; }
};

// The first write that fails is told once, in one line to the diagnostics:
// "qxmk: <what> cannot be written: <reason>". The lines that follow are lost
// without a word more.
class WriteFailureNotice {
public:
    WriteFailureNotice(std::string what, LogSink* diagnostics) : what_(std::move(what)), diagnostics_(diagnostics) {}
    void tell(int error);

private:
    std::string what_;
    LogSink* diagnostics_;
    bool told_ = false;
};

// A stdio stream, flushed after every line so that log lines and the
// program's other output reach the terminal in the order they were made. A
// stream that cannot be written keeps its error, so that the run is seen to
// have failed (the cradle looks at the standard output when the run ends).
class StreamSink : public LogSink {
public:
    explicit StreamSink(std::FILE* stream) : stream_(stream), notice_({}, nullptr) {}
    StreamSink(std::FILE* stream, std::string what, LogSink& diagnostics)
        : stream_(stream), notice_(std::move(what), &diagnostics) {}
    void write(std::string_view bytes) override;
    // A Windows console takes the text as UTF-16 (WriteConsoleW), so that
    // every character shows whatever the console's code page; a stream that
    // is no console, and every stream on POSIX, takes bytes
    // (stream_text_posix.cpp, stream_text_windows.cpp).
    bool writeText(std::u16string_view text) override;

private:
    std::FILE* stream_;
    WriteFailureNotice notice_;
};

// A file of its own, opened when the configuration is applied.
class FileSink : public LogSink {
public:
    // Opens the file for appending, keeping what it holds; one that is not
    // there is made. Opening never blocks: a FIFO that no process reads is
    // refused. nullptr and the reason when the file cannot be opened.
    static std::unique_ptr<FileSink> open(const std::string& path, LogSink& diagnostics, std::string& error);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    void write(std::string_view bytes) override;
    // Empties the file (an appender with Append false). Called only once the
    // whole configuration is known to be usable, so that a configuration that
    // is refused leaves every file as it was.
    void startEmpty();

private:
    FileSink(int descriptor, const std::string& path, LogSink& diagnostics);
    int descriptor_;
    WriteFailureNotice notice_;
};

// The filters of log4j, decided in order: the first that is not neutral
// settles; a line that every filter leaves neutral is taken.
enum class FilterDecision { Deny, Neutral, Accept };

struct LevelFilter {
    enum class Kind { LevelMatch, LevelRange, DenyAll };
    Kind kind;
    std::int32_t level = 0;     // LevelMatch: the level to match
    std::int32_t minLevel = 0;  // LevelRange: 0 = no lower bound
    std::int32_t maxLevel = 0;  // LevelRange: 0 = no upper bound
    bool acceptOnMatch = false;

    FilterDecision decide(std::int32_t eventLevel) const;
};

class Appender {
public:
    Appender(std::string name, PatternLayout layout, std::vector<LevelFilter> filters, LogSink& sink,
             std::unique_ptr<LogSink> ownedSink = nullptr);

    const std::string& name() const { return name_; }
    bool accepts(std::int32_t level) const;
    // Writes the event as one line: a layout text that does not end with a
    // line end gets one, so that a pattern like "%m" still gives whole lines.
    void append(const LogEvent& event, OutputEncoder& encoder);

    // The last event this appender wrote, so that an event reaching it through
    // a logger and one of its ancestors is written once.
    std::uint64_t lastEvent = 0;

private:
    std::string name_;
    PatternLayout layout_;
    std::vector<LevelFilter> filters_;
    std::unique_ptr<LogSink> ownedSink_;
    LogSink& sink_;
    std::u16string text_;  // reused from line to line
    std::string bytes_;
};

}  // namespace qxrt
