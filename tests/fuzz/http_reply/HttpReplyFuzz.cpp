// Fuzz harness of the service transport's reply parser: any bytes, delivered whole or in
// pieces, end in one outcome, the same however they were cut; a failure hands on no body; a
// complete reply has a final status; a reply to HEAD has no body.
#include "client/protocol/HttpReplyParser.h"
#include "tests/fuzz/support/FuzzCheck.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

using tavo::HttpReplyParser;

HttpReplyParser run(const QByteArray& data, qsizetype piece, bool head) {
    HttpReplyParser p(head);
    for (qsizetype at = 0; at < data.size() && p.state() == HttpReplyParser::State::NeedMore; at += piece)
        p.feed(data.mid(at, piece));
    p.finish();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    for (const bool head : {false, true}) {
        const HttpReplyParser whole = run(data, data.size() + 1, head);
        const tavo::HttpReply& r = whole.reply();
        FUZZ_CHECK(whole.state() != HttpReplyParser::State::NeedMore);
        FUZZ_CHECK(r.ok == (whole.state() == HttpReplyParser::State::Complete));
        FUZZ_CHECK(r.ok || r.body.isEmpty());
        FUZZ_CHECK(!r.ok || (r.status >= 200 && r.status <= 999));
        FUZZ_CHECK(!(head && r.ok) || r.body.isEmpty());
        for (const qsizetype piece : {qsizetype(1), qsizetype(7)}) {
            const HttpReplyParser cut = run(data, piece, head);
            FUZZ_CHECK(cut.state() == whole.state());
            FUZZ_CHECK(cut.reply().body == r.body);
            FUZZ_CHECK(cut.reply().status == r.status);
        }
    }
    return 0;
}
