#include "framing/mbap_framing.h"

#include "protocol/crc16.h"

namespace qh {

namespace {

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::vector<std::uint8_t> RtuFormOf(std::uint8_t unit, std::span<const std::uint8_t> pdu) {
    const bool readAddress = pdu.size() >= 4 && pdu[0] == kReadAddressFunction;
    std::vector<std::uint8_t> reply{readAddress ? pdu.back() : unit};
    reply.insert(reply.end(), pdu.begin(), pdu.end());
    AppendCrc(reply);
    return reply;
}

}  // namespace

std::vector<std::uint8_t> MbapFrame(std::uint16_t transaction, const Request& request) {
    std::vector<std::uint8_t> frame;
    frame.reserve(kMbapHeaderLen + request.pdu.size());
    PutWord(frame, transaction);
    PutWord(frame, 0);
    PutWord(frame, static_cast<std::uint16_t>(request.pdu.size() + 1));
    frame.push_back(request.unit);
    frame.insert(frame.end(), request.pdu.begin(), request.pdu.end());
    return frame;
}

ReplySearch FindMbapReply(const ReplyExpectation& expected, std::uint16_t transaction,
                          std::span<const std::uint8_t> received) {
    ReplySearch search;
    std::size_t at = 0;
    for (;;) {
        const auto rest = received.subspan(at);
        if (rest.size() < kMbapHeaderLen) {
            search.begun = rest.size();
            search.missing = kMbapHeaderLen - rest.size() + expected.length - 3;
            return search;
        }
        const std::size_t length = Word(rest, 4);
        if (Word(rest, 2) != 0 || length < 2 || length > kMostMbapLength) {
            search.state = ReplySearch::State::Broken;
            return search;
        }
        const std::size_t whole = 6 + length;
        if (rest.size() < whole) {
            search.begun = rest.size();
            search.missing = whole - rest.size();
            return search;
        }
        if (Word(rest, 0) == transaction) {
            search.state = ReplySearch::State::Whole;
            search.reply = RtuFormOf(rest[6], rest.subspan(kMbapHeaderLen, length - 1));
            search.end = at + whole;
            return search;
        }
        at += whole;  // an earlier request's late reply
    }
}

}  // namespace qh
