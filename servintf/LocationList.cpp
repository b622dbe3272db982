/*
 * Splits a service's location list into trimmed corbaloc URLs and tells which of them ask for SSL.
 * One bad piece rejects the whole list, so callers never get a partial one.
 */
#include "LocationList.h"

#include "ErrorText.h"

namespace {

std::string Trimmed(const std::string& AText) {
  size_t First = AText.find_first_not_of(" \t\r\n");
  if (First == std::string::npos) return {};
  size_t Last = AText.find_last_not_of(" \t\r\n");
  return AText.substr(First, Last - First + 1);
}

// Only AText is lowered, so APrefix must be given in lower case; "CORBALOC:" then matches
// "corbaloc:".
bool StartsWithNoCase(const std::string& AText, const std::string& APrefix) {
  if (AText.size() < APrefix.size()) return false;
  for (size_t I = 0; I < APrefix.size(); ++I) {
    char Char = AText[I];
    if (Char >= 'A' && Char <= 'Z') Char = static_cast<char>(Char - 'A' + 'a');
    if (Char != APrefix[I]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitLocationList(const std::string& AList) {
  if (Trimmed(AList).empty()) throw ECallFailure(E_INVALIDARG, "Не задан адрес сервиса");
  std::vector<std::string> Locations;
  size_t Start = 0;
  while (true) {
    size_t End = AList.find(';', Start);
    // The last piece runs to the end of the list. For "corbaloc:a;" the second piece starts at 11,
    // the text's length, and is empty, so a trailing ";" raises.
    std::string Piece = Trimmed(AList.substr(Start, End == std::string::npos ? std::string::npos : End - Start));
    if (Piece.empty()) throw ECallFailure(E_INVALIDARG, "Пустой адрес в списке адресов сервиса: \"" + AList + "\"");
    if (!StartsWithNoCase(Piece, "corbaloc:"))
      throw ECallFailure(E_INVALIDARG, "Адрес сервиса не является адресом corbaloc: \"" + Piece + "\"");
    Locations.push_back(Piece);
    if (End == std::string::npos) break;
    Start = End + 1;
  }
  return Locations;
}

bool IsSslLocation(const std::string& ALocation) { return StartsWithNoCase(ALocation, "corbaloc:ssliop:"); }
