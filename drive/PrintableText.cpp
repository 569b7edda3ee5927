// Identification fields as printable ASCII.
#include "drive/PrintableText.h"

namespace fwu {

std::string PrintableField(const char* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length && bytes[i] != '\0'; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    text += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace fwu
