/*
 * Turns a text of sbatch-style options into the fields of SchedulerOptions. The text is split into
 * words, OptionReader takes one option at a time from them, finds it in the table kOptions and
 * calls that entry's setter, which stores the value and tells whether it is valid. The first
 * problem ends the reading and its message is the result; what earlier options stored stays in
 * place. timeLimitOf and megabytesOf, which the setters use for times and sizes, keep no state and
 * can be called on their own.
 */
#include "runtime/grid/slurm_options.h"

#include <algorithm>
#include <array>

#include "runtime/grid/key_value_text.h"
#include "runtime/grid/shell_words.h"

namespace qxgrid {
namespace {

// Sets one field from the option's value; false when the value does not fit.
using Setter = bool (*)(std::string_view value, SchedulerOptions& options);

// One supported option. The longName is written without its dashes, and an option without an entry
// in kOptions is refused by name.
struct OptionSpec {
    std::string_view longName;
    char shortName;  // 0: none
    // When false, "--name=value" is an error and the word after the option is left to be read as
    // an option itself.
    bool takesValue;
    Setter set;
};

// Zero is refused along with text that is not a number, so a count that is set is at least 1.
template <typename Number>
std::optional<Number> positiveNumberOf(std::string_view text) {
    const std::optional<Number> number = numberOf<Number>(text);
    return number && *number > 0 ? number : std::nullopt;
}

// Number is deduced from the field, so the value is read in the field's own integer type. A
// refused value leaves the field unset, even if an earlier option had set it.
template <typename Number>
bool setPositive(std::string_view value, std::optional<Number>& field) {
    field = positiveNumberOf<Number>(value);
    return field.has_value();
}

bool setText(std::string_view value, std::string& field) {
    field = value;
    return !value.empty();
}

// The count must match the entries: a larger one would pad the table with entries whose setter is
// null. The lambdas capture nothing, which lets them convert to the plain pointer Setter, so a
// setter reaches only its two arguments.
constexpr std::array<OptionSpec, 16> kOptions{{
    {"partition", 'p', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.partition); }},
    {"time", 't', true,
     [](std::string_view v, SchedulerOptions& o) {
         o.timeLimitMinutes = timeLimitOf(v);
         return o.timeLimitMinutes.has_value();
     }},
    {"mem", 0, true,
     [](std::string_view v, SchedulerOptions& o) {
         o.memoryPerNodeMb = megabytesOf(v);
         o.memoryPerCpuMb.reset();  // the two exclude each other, as in sbatch
         return o.memoryPerNodeMb.has_value();
     }},
    {"mem-per-cpu", 0, true,
     [](std::string_view v, SchedulerOptions& o) {
         o.memoryPerCpuMb = megabytesOf(v);
         o.memoryPerNodeMb.reset();
         return o.memoryPerCpuMb.has_value();
     }},
    {"cpus-per-task", 'c', true, [](std::string_view v, SchedulerOptions& o) { return setPositive(v, o.cpusPerTask); }},
    {"ntasks", 'n', true, [](std::string_view v, SchedulerOptions& o) { return setPositive(v, o.tasks); }},
    {"nodes", 'N', true, [](std::string_view v, SchedulerOptions& o) { return setPositive(v, o.nodes); }},
    {"account", 'A', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.account); }},
    {"qos", 'q', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.qos); }},
    {"reservation", 0, true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.reservation); }},
    {"constraint", 'C', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.constraint); }},
    {"nodelist", 'w', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.nodeList); }},
    {"exclude", 'x', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.excludedNodes); }},
    {"dependency", 'd', true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.dependency); }},
    {"comment", 0, true, [](std::string_view v, SchedulerOptions& o) { return setText(v, o.comment); }},
    {"exclusive", 0, false,
     [](std::string_view, SchedulerOptions& o) {
         // No option turns this off again, so it holds through every text read later into the same
         // options.
         o.exclusive = true;
         return true;
     }},
}};

// The whole name must match; a shortened one such as "--part" is not found. The pointer leads into
// the constant table and stays valid.
const OptionSpec* findLong(std::string_view name) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                    [&](const OptionSpec& spec) { return spec.longName == name; });
    return found == kOptions.end() ? nullptr : &*found;
}

const OptionSpec* findShort(char name) {
    // A 0 marks an entry without a letter, so a NUL character in the text must not match it.
    const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                    [&](const OptionSpec& spec) { return spec.shortName != 0 && spec.shortName == name; });
    return found == kOptions.end() ? nullptr : &*found;
}

// Reads the words one option at a time.
class OptionReader {
public:
    OptionReader(const std::vector<std::string>& words, SchedulerOptions& options)
        : words_(words), options_(options) {}

    // next_ is moved past a word before readOne gets it, so it already points at a possible value.
    // For "-N 2 -t 5" the loop itself takes words 0 and 2, while applyWithNextWord takes 1 and 3.
    std::string readAll() {
        for (next_ = 0; next_ < words_.size();) {
            if (std::string error = readOne(words_[next_++]); !error.empty()) return error;
        }
        return {};
    }

private:
    // A bare "-" or "--" passes neither test and is refused like any plain word; "--" does not end
    // the options.
    std::string readOne(std::string_view word) {
        if (word.size() > 2 && word.starts_with("--")) return readLong(word.substr(2));
        if (word.size() >= 2 && word[0] == '-' && word[1] != '-') return readShort(word);
        return "\"" + std::string(word) + "\" is not a scheduler option";
    }

    std::string readLong(std::string_view word) {
        // Only the first equals sign splits, so "--comment=a=b" gives the value "a=b". Without
        // one, find returns npos and substr takes the whole word as the name.
        const std::size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const OptionSpec* spec = findLong(name);
        if (!spec) return "the scheduler option --" + std::string(name) + " is not supported";
        // The sign is tested, not the value, so "--exclusive=" is refused too, and "--partition="
        // reaches its setter with an empty value.
        if (equals != std::string_view::npos) {
            if (!spec->takesValue) return "the scheduler option --" + std::string(name) + " takes no value";
            return apply(*spec, "--" + std::string(name), word.substr(equals + 1));
        }
        return applyWithNextWord(*spec, "--" + std::string(name));
    }

    std::string readShort(std::string_view word) {
        const OptionSpec* spec = findShort(word[1]);
        const std::string name(word.substr(0, 2));
        if (!spec) return "the scheduler option " + name + " is not supported";
        // In "-c4" the value is "4". This relies on every entry with a letter taking a value, as
        // those in kOptions do.
        if (word.size() > 2) return apply(*spec, name, word.substr(2));
        return applyWithNextWord(*spec, name);
    }

    std::string applyWithNextWord(const OptionSpec& spec, const std::string& name) {
        if (!spec.takesValue) return apply(spec, name, {});
        if (next_ >= words_.size()) return "the scheduler option " + name + " lacks its value";
        // The next word is the value whatever it begins with: in "--time --mem=2G" the time limit
        // gets "--mem=2G" and is refused.
        return apply(spec, name, words_[next_++]);
    }

    // The name comes with its dashes and in the form used, so the message shows "-c" or
    // "--cpus-per-task" as it was written.
    std::string apply(const OptionSpec& spec, const std::string& name, std::string_view value) {
        if (spec.set(value, options_)) return {};
        return "the scheduler option " + name + " has a value that is not valid: \"" + std::string(value) + "\"";
    }

    const std::vector<std::string>& words_;
    SchedulerOptions& options_;
    std::size_t next_ = 0;
};

// Cuts the part before the separator off the front of text, or all of it when there is no
// separator; text is then empty, which ends the caller's loop. At most nine digits are taken,
// which keeps the sum of seconds in timeLimitOf far below the 64-bit limit.
std::optional<std::uint64_t> partOf(std::string_view& text, char separator) {
    const std::size_t at = text.find(separator);
    const std::string_view part = text.substr(0, at);
    text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    if (part.empty() || part.size() > 9) return std::nullopt;
    return numberOf<std::uint64_t>(part);
}

}  // namespace

std::string readSchedulerOptions(std::string_view text, SchedulerOptions& options) {
    const ShellWords split = splitShellWords(text);
    if (!split.words) return "the scheduler options cannot be read: " + split.error;
    // The reader holds references to the words and the options, so it must not outlive this
    // statement.
    return OptionReader(*split.words, options).readAll();
}

std::optional<std::uint32_t> timeLimitOf(std::string_view text) {
    for (std::string_view word : {"UNLIMITED", "INFINITE", "unlimited", "infinite"}) {
        if (text == word) return kNoTimeLimit;
    }
    // Every part is read up to its separator, so an empty last part would go unseen.
    if (text.empty() || text.back() == ':' || text.back() == '-') return std::nullopt;
    // Stays unset without a dash, which is what decides below whether the first part means hours
    // or minutes.
    std::optional<std::uint64_t> days;
    if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        std::string_view dayText = text.substr(0, dash);
        days = partOf(dayText, ':');
        if (!days || !dayText.empty()) return std::nullopt;
        text.remove_prefix(dash + 1);
    }
    std::vector<std::uint64_t> parts;
    do {
        const std::optional<std::uint64_t> part = partOf(text, ':');
        // A fourth part is refused before it is stored, so parts holds one to three values after
        // the loop.
        if (!part || parts.size() == 3) return std::nullopt;
        parts.push_back(*part);
    } while (!text.empty());
    // Without days the forms are M, M:S and H:M:S; with days D-H, D-H:M and D-H:M:S.
    std::uint64_t hours = 0, minutes = 0, seconds = 0;
    if (days) {
        hours = parts[0];
        if (parts.size() > 1) minutes = parts[1];
        if (parts.size() > 2) seconds = parts[2];
    } else if (parts.size() == 3) {
        hours = parts[0], minutes = parts[1], seconds = parts[2];
    } else {
        minutes = parts[0];
        if (parts.size() > 1) seconds = parts[1];
    }
    // Minutes and hours may exceed 59 and 23, since everything is summed in seconds. "1-2:30"
    // gives 95400 seconds and 1590 minutes; "10:30" gives 630 seconds, which round up to 11
    // minutes.
    const std::uint64_t total = ((days.value_or(0) * 24 + hours) * 60 + minutes) * 60 + seconds;
    const std::uint64_t limit = (total + 59) / 60;
    // The largest 32-bit value means no limit, so a number that reaches it must not pass for one.
    if (limit >= kNoTimeLimit) return std::nullopt;
    return static_cast<std::uint32_t>(limit);
}

// The size is counted in kilobytes first: "1536K" gives (1536 + 1023) / 1024 = 2 and "1g" gives
// 1024. Zero is a valid size here, unlike in the counts read by setPositive.
std::optional<std::uint64_t> megabytesOf(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t factorKb = 1024;  // megabytes when no unit is given
    const char unit = text.back();
    if (unit < '0' || unit > '9') {
        switch (unit) {
        case 'K': case 'k': factorKb = 1; break;
        case 'M': case 'm': factorKb = 1024; break;
        case 'G': case 'g': factorKb = 1024ull * 1024; break;
        case 'T': case 't': factorKb = 1024ull * 1024 * 1024; break;
        default: return std::nullopt;
        }
        // A unit alone, such as "M", leaves nothing and is refused below.
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 12) return std::nullopt;
    const std::optional<std::uint64_t> count = numberOf<std::uint64_t>(text);
    if (!count) return std::nullopt;
    // Kilobytes round up to the next megabyte.
    return (*count * factorKb + 1023) / 1024;
}

}  // namespace qxgrid
