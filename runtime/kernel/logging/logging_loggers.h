// The tree of loggers and the bookkeeping of their levels.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/logging.h"

namespace qxrt {

class Appender;
class LoggingSystem;

struct LoggerNode : QxLogger {
    LoggerNode(const QxLoggerOps* ops, LoggingSystem* owner, std::u16string name, LoggerNode* parent);

    LoggingSystem* system;
    std::u16string name;  // "root" for the root
    LoggerNode* parent;   // null for the root
    std::vector<LoggerNode*> children;
    std::vector<Appender*> appenders;

    static LoggerNode& of(QxLogger* logger) { return static_cast<LoggerNode&>(*logger); }
};

class LoggerTree {
public:
    LoggerTree(const QxLoggerOps* ops, LoggingSystem* owner);

    LoggerNode& root() { return root_; }
    // The logger of a dotted name, made with its missing ancestors on first
    // use; the empty name is the root.
    LoggerNode& get(std::u16string_view name);

    // Sets the own level and brings the inherited level of every descendant up to date.
    void setLevel(LoggerNode& logger, std::int32_t level);
    // Brings every inherited level up to date, after levels were written directly.
    void refreshInheritedLevels();

    // The own level, else the nearest ancestor's; 0 when none has one. It reads
    // the own levels themselves, so a level written directly counts at once.
    static std::int32_t effectiveLevel(const LoggerNode& logger);

    template <class Visit>
    void forEach(Visit visit) {
        visit(root_);
        for (auto& [name, node] : nodes_) visit(*node);
    }

private:
    static void refreshBelow(LoggerNode& logger);
    static std::int32_t levelPassedDown(const LoggerNode& logger);

    const QxLoggerOps* ops_;
    LoggingSystem* owner_;
    LoggerNode root_;
    std::map<std::u16string, std::unique_ptr<LoggerNode>, std::less<>> nodes_;
};

}  // namespace qxrt
