// Texts that come from outside (argument values, option names, paths) as they
// are shown to the user: in the echo of the arguments, the listing of the
// parsed options, the line of an unknown option and the start-up failures.
// Control characters are escaped, so that a value can neither drive the
// terminal (an escape sequence) nor forge a line of its own in a log: a line
// feed shows as \n, a carriage return as \r, a tab as \t, every other control
// character (C0, DEL, C1) as \x and two hex digits, such as \x1B. Everything
// else, a backslash included, shows as it is.
#pragma once

#include <string>
#include <string_view>

namespace zeljixo {

// 8-bit text in UTF-8 or any codeset that keeps ASCII: C1 characters are
// recognised in their UTF-8 form only, since elsewhere those bytes continue
// other characters.
std::string shownText(std::string_view text);
std::u16string shownText(std::u16string_view text);

// Whether shownText would change the text: it holds a control character.
bool holdsControl(std::u16string_view text);

}  // namespace zeljixo
