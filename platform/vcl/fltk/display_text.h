// How a log line's bytes appear in the FLTK log view, whose fonts take UTF-8: exactly
// one visual line, nothing dropped. The log keeps the bytes; only the view converts.
#ifndef QUELLOR_VCL_FLTK_DISPLAY_TEXT_H
#define QUELLOR_VCL_FLTK_DISPLAY_TEXT_H

#include <string>

namespace vcl::fltk {

// Control bytes as their caret marks (quellor::text::VisibleLine), well-formed UTF-8
// as it is, any other byte above 127 as its Windows-1252 character, and the five
// bytes that code page leaves undefined as "<81>", "<8D>", "<8F>", "<90>", "<9D>".
std::string DisplayUtf8(const std::string& bytes);

}  // namespace vcl::fltk

#endif
