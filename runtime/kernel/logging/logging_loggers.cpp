// The logger tree.
#include "runtime/kernel/logging/logging_loggers.h"

namespace qxrt {

LoggerNode::LoggerNode(const QxLoggerOps* ops, LoggingSystem* owner, std::u16string nodeName, LoggerNode* parentNode)
    : QxLogger{ops, 0, 0}, system(owner), name(std::move(nodeName)), parent(parentNode) {}

LoggerTree::LoggerTree(const QxLoggerOps* ops, LoggingSystem* owner)
    : ops_(ops), owner_(owner), root_(ops, owner, u"root", nullptr) {}

LoggerNode& LoggerTree::get(std::u16string_view name) {
    if (name.empty()) return root_;
    if (const auto found = nodes_.find(name); found != nodes_.end()) return *found->second;
    const auto dot = name.rfind(u'.');
    // For "a.b.c" this asks for "a.b", which asks for "a", which hangs below the root, so missing
    // ancestors are made from the top down.
    LoggerNode& parent = dot == std::u16string_view::npos ? root_ : get(name.substr(0, dot));
    auto node = std::make_unique<LoggerNode>(ops_, owner_, std::u16string(name), &parent);
    node->inheritedLevel = levelPassedDown(parent);
    // The node lives on the heap, so this reference and the parent's child pointer stay valid when
    // the owning pointer moves into the map.
    LoggerNode& made = *node;
    parent.children.push_back(&made);
    nodes_.emplace(std::u16string(name), std::move(node));
    return made;
}

void LoggerTree::setLevel(LoggerNode& logger, std::int32_t level) {
    // An own level of 0 means none: setting 0 makes the descendants fall back to what this logger
    // itself inherits.
    logger.ownLevel = level;
    refreshBelow(logger);
}

void LoggerTree::refreshInheritedLevels() {
    root_.inheritedLevel = 0;
    refreshBelow(root_);
}

std::int32_t LoggerTree::effectiveLevel(const LoggerNode& logger) {
    for (const LoggerNode* node = &logger; node != nullptr; node = node->parent) {
        if (node->ownLevel != 0) return node->ownLevel;
    }
    return 0;
}

void LoggerTree::refreshBelow(LoggerNode& logger) {
    // A child with an own level still records what reaches it from above, but passes its own level
    // on to its children.
    const std::int32_t passed = levelPassedDown(logger);
    for (LoggerNode* child : logger.children) {
        child->inheritedLevel = passed;
        refreshBelow(*child);
    }
}

std::int32_t LoggerTree::levelPassedDown(const LoggerNode& logger) {
    return logger.ownLevel != 0 ? logger.ownLevel : logger.inheritedLevel;
}

}  // namespace qxrt
