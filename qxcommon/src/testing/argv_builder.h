// Parse results for tests, laid out as the kernel's parser makes them: one
// set with options in command-line order, each with its values. The builder
// owns every record and text; pointers stay valid while it lives.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "qx/argv.h"

namespace zeljixo::testing {

class ArgvBuilder {
public:
    explicit ArgvBuilder(std::u16string setName = u"ZELJIXO", std::uint32_t setId = 1)
        : setName_(std::move(setName)) {
        set_.id = setId;
    }
    ArgvBuilder(const ArgvBuilder&) = delete;
    ArgvBuilder& operator=(const ArgvBuilder&) = delete;

    // An option with the given values (none for a flag).
    ArgvBuilder& add(std::u16string name, std::uint32_t id,
                     std::initializer_list<std::u16string> values = {}) {
        Option& option = options_.emplace_back();
        option.name = std::move(name);
        option.record.id = id;
        for (const auto& value : values) {
            Value& v = option.values.emplace_back();
            v.text = value;
            v.record.number = static_cast<std::uint32_t>(option.values.size());
        }
        return *this;
    }

    // The set with every pointer filled in; valid until the next add.
    QxArgvSet* set() {
        optionPointers_.clear();
        for (Option& option : options_) {
            option.valuePointers.clear();
            for (Value& value : option.values) {
                value.record.text = value.text.c_str();
                value.record.length = static_cast<std::int64_t>(value.text.size());
                option.valuePointers.push_back(&value.record);
            }
            option.record.name = option.name.c_str();
            option.record.valueCount = static_cast<std::int32_t>(option.values.size());
            option.record.values = option.valuePointers.empty() ? nullptr : option.valuePointers.data();
            optionPointers_.push_back(&option.record);
        }
        set_.name = setName_.c_str();
        set_.optionCount = static_cast<std::int32_t>(options_.size());
        set_.options = optionPointers_.empty() ? nullptr : optionPointers_.data();
        return &set_;
    }

    // The text of the first value of the n-th option, as the parser holds it.
    std::u16string& valueText(std::size_t option, std::size_t value = 0) {
        return options_.at(option).values.at(value).text;
    }

private:
    struct Value {
        std::u16string text;
        QxArgvValue record{};
    };
    struct Option {
        std::u16string name;
        std::deque<Value> values;
        std::vector<QxArgvValue*> valuePointers;
        QxArgvOption record{};
    };

    std::u16string setName_;
    std::deque<Option> options_;
    std::vector<QxArgvOption*> optionPointers_;
    QxArgvSet set_{};
};

}  // namespace zeljixo::testing
