// The wildcard matcher: one directory entry name against one path
// component of a pattern word.
#ifndef SUMI_EXPAND_MATCH_H
#define SUMI_EXPAND_MATCH_H

namespace sumi {

// Stands in a pattern word where the user typed a "{" that opens a group
// of alternatives; a quoted or escaped "{" stays itself.
constexpr unsigned char BRACE_MARK = 0x7F;

// 1 when name matches pattern, 0 when it does not, -1 when the pattern is
// malformed (a set or group not closed before its end or a ".").  "*",
// "?", sets in brackets with ranges and "^", and BRACE_MARK groups; "."
// separates a name from its extension and is never crossed by "*" or "?";
// ASCII letters match either case.  Multi-byte characters are read with
// read_char, so they count as one character.  Neither argument holds a
// path separator.
int match_name(const char* name, const char* pattern);

}  // namespace sumi

#endif
