// Arbitrary bytes as a caster's answer arriving in chunks, as the worker gathers
// it: the first byte seeds the cut points. However the bytes are cut, the answer
// is decided once and the same, and the body handed on is the same as when the
// answer comes byte by byte: never a byte of the header, never a byte that did
// not arrive.
#include "receivers/TolvexNTRIPClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
// Names the line of the check that failed.
void Check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
}

struct Outcome {
    NtripAnswer::Kind kind = NtripAnswer::Incomplete;
    std::string message;
    std::string body;
    int decisions = 0;
};

Outcome Feed(std::string_view answer, const std::vector<size_t>& ends) {
    NtripAnswerReader reader("MP");
    Outcome o;
    std::string body;
    size_t from = 0;
    for (size_t end : ends) {
        const NtripAnswer a = reader.Add(answer.substr(from, end - from), body);
        from = end;
        if (a.kind != NtripAnswer::Incomplete) {
            o.kind = a.kind;
            o.message = a.message;
            ++o.decisions;
        }
        if (o.kind == NtripAnswer::Refused) break;
        Check(reader.Decided() || body.empty());
        o.body += body;
    }
    if (!reader.Decided()) {
        const NtripAnswer a = reader.End();
        o.kind = a.kind;
        o.message = a.message;
    }
    return o;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<size_t> bytewise, chunks;
    for (size_t i = 1; i <= answer.size(); ++i) bytewise.push_back(i);
    for (size_t at = 0; at < answer.size();) {
        seed = seed * 1103515245u + 12345u;
        at = std::min(answer.size(), at + 1 + (seed >> 16) % 4095);
        chunks.push_back(at);
    }
    const Outcome one = Feed(answer, bytewise);
    const Outcome cut = Feed(answer, chunks);
    const Outcome whole = Feed(answer, {answer.size()});

    for (const Outcome* o : {&one, &cut, &whole}) {
        Check(o->decisions <= 1);
        Check(o->body.size() <= answer.size());
        // The body is the tail of what arrived.
        Check(answer.substr(answer.size() - o->body.size()) == o->body);
        if (o->kind == NtripAnswer::Refused) Check(!o->message.empty() && o->body.empty());
    }
    Check(cut.kind == one.kind && whole.kind == one.kind);
    Check(cut.message == one.message && whole.message == one.message);
    Check(cut.body == one.body && whole.body == one.body);
    return 0;
}
