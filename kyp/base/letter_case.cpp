/*
 * Folds whole strings character by character: LowerCase and UpperCase work in place, Lower and
 * Upper on a copy.
 */
#include "kyp/base/letter_case.h"

namespace kyp {

void LowerCase(std::string& s) {
  for (char& c : s) c = LowerLetter(c);
}

void UpperCase(std::string& s) {
  for (char& c : s) c = UpperLetter(c);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  LowerCase(out);
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  UpperCase(out);
  return out;
}

}  // namespace kyp
