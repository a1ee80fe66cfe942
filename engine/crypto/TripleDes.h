#pragma once

#include "engine/crypto/Des.h"

namespace Fm3
{

// Triple DES in the encrypt-decrypt-encrypt form with three independent
// keys: k1 (this object's own key) from key bytes 0-7, k2 from 8-15, k3 from
// 16-23. The block operations are the triple ones; the codebook operations
// of Des use them.
class TripleDes : public Des
{
public:
    explicit TripleDes(const std::uint8_t key[24]);

    // E(k3, D(k2, E(k1, x))).
    void EncryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) override;
    // D(k1, E(k2, D(k3, x))).
    void DecryptBlock(const std::uint8_t in[8], std::uint8_t out[8]) override;

private:
    Des k2;
    Des k3;
};

} // namespace Fm3
