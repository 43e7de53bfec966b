// Sealing throughput: cQuilEt::EncryptByte (DES container in CBC, then RC4) beside OpenSSL
// doing the same work on the same bytes (container copy, DES-CBC with a zero IV, then RC4), at
// 1 MB and 64 MB. Both sides reuse buffers made before the timed part, as a caller sealing
// request after request does: ours a byte vector with room for the container, OpenSSL its
// container and output buffers. Each side gets one untimed warm-up run, then the best of three;
// printed: both throughputs, the ratio (ours / OpenSSL, higher is better) and the peak memory
// each side added during its timed runs.
//
//   crypto_bench [runs]

#include "bench/support/ChildMeasure.h"
#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cQuilEt.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

using tavo::Bytes;
using tavo::bench::beginMeasure;
using tavo::bench::endMeasure;
using tavo::bench::Figures;

constexpr std::size_t kMB = 1 << 20;
constexpr std::size_t kHeader = 12;

Bytes sample(std::size_t size) {
    std::mt19937 rng(1);
    Bytes bytes(size);
    for (auto& b : bytes) b = std::uint8_t(rng());
    return bytes;
}

std::size_t containerSize(std::size_t n) {
    return (n + kHeader + 7) / 8 * 8;
}

struct OpenSsl {
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> des{nullptr, EVP_CIPHER_free};
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> rc4{nullptr, EVP_CIPHER_free};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};

    OpenSsl() {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        des.reset(EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr));
        rc4.reset(EVP_CIPHER_fetch(nullptr, "RC4", nullptr));
    }

    bool run(EVP_CIPHER* cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
        const auto* key = reinterpret_cast<const unsigned char*>(tavo::kRequestKey.data());
        const unsigned char iv[8] = {};
        int written = 0;
        int tail = 0;
        return EVP_EncryptInit_ex2(ctx.get(), cipher, nullptr, nullptr, nullptr) &&
               EVP_CIPHER_CTX_set_key_length(ctx.get(), int(tavo::kRequestKey.size())) &&
               EVP_EncryptInit_ex2(ctx.get(), nullptr, key, iv, nullptr) && EVP_CIPHER_CTX_set_padding(ctx.get(), 0) &&
               EVP_EncryptUpdate(ctx.get(), out, &written, in, int(size)) &&
               EVP_EncryptFinal_ex(ctx.get(), out + written, &tail);
    }
};

// One side's figures: the best of `runs` timed runs, each sealing the data `times` times, and
// the highest peak memory of those runs.
template <typename Seal>
Figures bestOf(int runs, int times, Seal seal) {
    if (!seal()) return {};  // warm-up: caches, tables and the buffers' pages
    Figures best;
    for (int r = 0; r < runs; ++r) {
        beginMeasure();
        bool ok = true;
        for (int i = 0; i < times && ok; ++i) ok = seal();
        Figures f = endMeasure(times);
        if (!ok) return {};
        // The fastest run's time, the highest peak of all runs.
        const long peak = std::max({0L, f.peakKiB, best.peakKiB});
        if (r == 0 || f.secs < best.secs) best = f;
        best.peakKiB = peak;
    }
    return best;
}

double mbPerSec(const Figures& f, std::size_t size) {
    return f.secs > 0 ? double(size) * double(f.rows) / double(kMB) / f.secs : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    OpenSsl ossl;
    if (!ossl.des || !ossl.rc4) {
        std::fprintf(stderr, "OpenSSL legacy ciphers unavailable\n");
        return 1;
    }

    std::printf("sealing throughput, best of %d (ours / OpenSSL DES-CBC + RC4; higher is better)\n", runs);
    bool allOk = true;
    for (const std::size_t size : {kMB, 64 * kMB}) {
        const Bytes data = sample(size);
        const std::size_t total = containerSize(size);
        const int times = size < 64 * kMB ? 64 : 2;  // about 64 MB or more per timed run

        tavo::cQuilEt seal([] { return 12345u; });
        Bytes work;
        work.reserve(total);
        const Figures ours = bestOf(runs, times, [&] {
            work.assign(data.begin(), data.end());
            return seal.EncryptByte(work, tavo::kRequestKey);
        });

        Bytes container(total);
        Bytes sealed(total + 16);
        const Figures theirs = bestOf(runs, times, [&] {
            std::memset(container.data(), 0, kHeader);
            container[8] = std::uint8_t(size);
            container[9] = std::uint8_t(size >> 8);
            container[10] = std::uint8_t(size >> 16);
            container[11] = std::uint8_t(size >> 24);
            std::memcpy(container.data() + kHeader, data.data(), size);
            std::memset(container.data() + kHeader + size, 0, total - kHeader - size);
            return ossl.run(ossl.des.get(), container.data(), sealed.data(), total) &&
                   ossl.run(ossl.rc4.get(), sealed.data(), sealed.data(), total);
        });

        if (ours.rows == 0 || theirs.rows == 0) {
            std::printf("  %3zu MB: FAILED (%s)\n", size / kMB, ours.rows == 0 ? "ours" : "OpenSSL");
            allOk = false;
            continue;
        }
        const double a = mbPerSec(ours, size);
        const double b = mbPerSec(theirs, size);
        std::printf("  %3zu MB: ours %8.1f MB/s, %6ld KiB peak   OpenSSL %8.1f MB/s, %6ld KiB peak   ratio %.2f\n",
                    size / kMB, a, ours.peakKiB, b, theirs.peakKiB, a / b);
    }
    return allOk ? 0 : 1;
}
