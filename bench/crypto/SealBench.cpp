// Sealing throughput: cQuilEt::EncryptByte (DES container in CBC, then RC4) beside OpenSSL
// doing the same work (container copy, DES-CBC with a zero IV, then RC4) on the same bytes.
// After the usual table, prints our throughput as a share of OpenSSL's for each size.

#include "shared/crypto/RequestKey.h"
#include "shared/crypto/cQuilEt.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using tavo::Bytes;

const Bytes& sample(std::size_t size) {
    static std::map<std::size_t, Bytes> cache;
    Bytes& bytes = cache[size];
    if (bytes.size() != size) {
        std::mt19937 rng(1);
        bytes.resize(size);
        for (auto& b : bytes) b = std::uint8_t(rng());
    }
    return bytes;
}

void BM_Seal(benchmark::State& state) {
    const Bytes& data = sample(std::size_t(state.range(0)));
    tavo::cQuilEt seal([] { return 12345u; });
    for (auto _ : state) {
        Bytes work = data;
        if (!seal.EncryptByte(work, tavo::kRequestKey)) state.SkipWithError("sealing failed");
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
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

void BM_OpenSsl(benchmark::State& state) {
    const Bytes& data = sample(std::size_t(state.range(0)));
    static OpenSsl ossl;
    if (!ossl.des || !ossl.rc4) {
        state.SkipWithError("OpenSSL legacy ciphers unavailable");
        for (auto _ : state) {
        }
        return;
    }
    const std::size_t total = (data.size() + 12 + 7) / 8 * 8;
    Bytes container(total);
    Bytes sealed(total + 16);
    for (auto _ : state) {
        std::memset(container.data(), 0, 12);
        container[8] = std::uint8_t(data.size());
        std::memcpy(container.data() + 12, data.data(), data.size());
        std::memset(container.data() + 12 + data.size(), 0, total - 12 - data.size());
        if (!ossl.run(ossl.des.get(), container.data(), sealed.data(), total) ||
            !ossl.run(ossl.rc4.get(), sealed.data(), sealed.data(), total)) {
            state.SkipWithError("OpenSSL failed");
        }
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

constexpr std::int64_t kMB = 1 << 20;
BENCHMARK(BM_Seal)->Arg(kMB)->Arg(64 * kMB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSsl)->Arg(kMB)->Arg(64 * kMB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the table as usual and remembers each run's throughput for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const std::string size = name.substr(name.find('/') + 1);
            (name.rfind("BM_Seal", 0) == 0 ? ours_ : theirs_)[std::stoll(size.substr(0, size.find('/')))] = it->second;
        }
    }

    void printRatios() const {
        std::printf("\nsealing throughput (ours / OpenSSL DES-CBC + RC4):\n");
        for (const auto& [size, rate] : ours_) {
            const auto other = theirs_.find(size);
            if (other == theirs_.end() || other->second <= 0) continue;
            std::printf("  %4lld MB: %8.1f MB/s vs %8.1f MB/s  ratio %.2f\n", size / kMB, rate / double(kMB),
                        other->second / double(kMB), rate / other->second);
        }
    }

private:
    std::map<long long, double> ours_;
    std::map<long long, double> theirs_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
