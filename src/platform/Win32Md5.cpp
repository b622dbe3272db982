#include "Md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "SysExceptions.h"

namespace {
// The CNG algorithm provider, opened once for the process (it is safe to share
// between threads) and never closed: it lives as long as the process.
BCRYPT_ALG_HANDLE Md5Provider() {
  static BCRYPT_ALG_HANDLE const Provider = [] {
    BCRYPT_ALG_HANDLE Handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&Handle, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0) return BCRYPT_ALG_HANDLE{};
    return Handle;
  }();
  return Provider;
}
}  // namespace

std::array<uint8_t, 16> Md5Digest(const std::string& ABytes) {
  BCRYPT_ALG_HANDLE Provider = Md5Provider();
  BCRYPT_HASH_HANDLE Hash = nullptr;
  if (!Provider || BCryptCreateHash(Provider, &Hash, nullptr, 0, nullptr, 0, 0) != 0)
    throw Exception("MD5 digest failed");
  std::array<uint8_t, 16> Result{};
  // BCryptHashData takes at most 4 GiB - 1 per call.
  NTSTATUS Status = 0;
  for (size_t Done = 0; Status == 0 && Done < ABytes.size();) {
    ULONG Part = static_cast<ULONG>(std::min<size_t>(ABytes.size() - Done, 1u << 30));
    Status = BCryptHashData(Hash, reinterpret_cast<PUCHAR>(const_cast<char*>(ABytes.data() + Done)), Part, 0);
    Done += Part;
  }
  if (Status == 0) Status = BCryptFinishHash(Hash, Result.data(), static_cast<ULONG>(Result.size()), 0);
  BCryptDestroyHash(Hash);
  if (Status != 0) throw Exception("MD5 digest failed");
  return Result;
}
