// The few operations of the trust units that need a cryptography library: the
// SHA-256 state behind TSha256, and P-256 public keys and signatures in their DER
// forms. One implementation per platform, chosen by CMake: libcrypto on Linux, CNG on
// Windows. Internal to the trust units; any thread (each object by one at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trust/Sha256.h"

// TSha256::TState, the running digest, is defined by each implementation.

namespace crypto_backend {

// Whether the bytes are exactly the DER of a SubjectPublicKeyInfo of an EC key on
// the curve P-256.
bool IsP256PublicKey(std::string_view ADer);
// The DER of the first PEM "PUBLIC KEY" block of the text; "" when there is none.
std::string PemPublicKeyToDer(std::string_view APem);
// Whether ASignature (DER, as OpenSSL writes ECDSA signatures) is a valid signature
// of the key over SHA-256 of AData.
bool VerifyP256(std::string_view AKeyDer, std::string_view AData, std::string_view ASignature);

}  // namespace crypto_backend
