#pragma once

// Arithmetic of directory codes: two decimal digits per level ("03" a top-level directory,
// "0302" its second sub-directory). Plain C++ without Qt, so the rules are tested on their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::dircodes {

// Siblings are numbered 01..99.
inline constexpr int kMaxSiblings = 99;
// Trees show levels 1 to 5.
inline constexpr int kMaxShownLevel = 5;

// Length divided by two, rounded down; the empty code (the root) is level 0.
int Level(std::string_view code);
// The code without its last two characters ("" for a top-level code).
std::string ParentCode(std::string_view code);
bool BeginsWith(std::string_view code, std::string_view prefix);

// A node's key is its code followed by "K"; the root's key is "K".
std::string KeyOf(std::string_view code);
// A key with every "K" removed.
std::string CodeOfKey(std::string_view key);

// The number a new child of `parent` gets: one above the highest two-digit number found
// among the codes one level below parent that begin with it (whether a tree shows them or
// not). nullopt when that number would not fit in two digits.
std::optional<int> NextChildNumber(std::string_view parent, const std::vector<std::string>& codes);
// parent followed by number written with two digits ("03", 4 -> "0304").
std::string ChildCode(std::string_view parent, int number);

// True when some code other than `code` itself begins with it: the directory has rows
// below it, shown or not.
bool HasRowsBelow(std::string_view code, const std::vector<std::string>& codes);

// The code a row takes after the directory `deleted` has gone: a later sibling of it, and
// everything below such a sibling, moves up one number at the deleted code's level; every
// other code stays as it is.
std::string RenumberAfterDelete(std::string_view code, std::string_view deleted);

// Moving swaps two siblings a and b (of the same length): a code that begins with a then
// begins with b and the other way round, at any depth; other codes stay.
std::string SwapPrefix(std::string_view code, std::string_view a, std::string_view b);

}  // namespace tavo::dircodes
