// How a text the tool writes is shown on a terminal.
#pragma once

#include <string>

namespace fardel {

// A name (or a text that holds one) as it can be shown on a terminal, the
// one way every name the tool writes as text is shown: control characters
// (C0, DEL, and C1 both as bytes 0x80 to 0x9F and in their UTF-8 form,
// which a terminal may take for CSI and the like) and bytes that are not
// well-formed UTF-8 are written as \xNN; UTF-8 letters are kept.
std::string Printable(const std::string& name);

// A text of several lines, each line as Printable shows it.
std::string PrintableLines(const std::string& text);

}  // namespace fardel
