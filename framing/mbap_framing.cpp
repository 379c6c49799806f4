/*
 * Wraps requests in the Modbus TCP header and takes replies out of a byte stream. CutAdu examines
 * just the head of its input; FindMbapReply calls it repeatedly, stepping over whole ADUs until
 * one carries the wanted transaction, and RtuFormOf then rebuilds that one as an RTU frame with a
 * freshly computed CRC.
 */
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

}  // namespace

std::vector<std::uint8_t> RtuFormOf(std::uint8_t unit, std::span<const std::uint8_t> pdu) {
    // An exception's two-byte PDU fails this test, so its address stays the unit id.
    const bool readAddress = pdu.size() >= 4 && pdu[0] == kReadAddressFunction;
    std::vector<std::uint8_t> reply;
    reply.reserve(1 + pdu.size() + 2);  // address, PDU and CRC in one allocation
    reply.push_back(readAddress ? pdu.back() : unit);
    reply.insert(reply.end(), pdu.begin(), pdu.end());
    AppendCrc(reply);
    return reply;
}

AduCut CutAdu(std::span<const std::uint8_t> bytes) {
    AduCut cut;
    if (bytes.size() < kMbapHeaderLen) return cut;
    const std::size_t length = Word(bytes, 4);
    // The length must cover the unit id and at least a function code, hence 2 as the minimum.
    if (Word(bytes, 2) != 0 || length < 2 || length > kMostMbapLength) {
        cut.state = AduCut::State::Broken;
        return cut;
    }
    // The length field counts from byte 6, the unit id: a value of 7 means 13 bytes in all, 6 of
    // them PDU. It is stored before the size check so that More can report it.
    cut.length = 6 + length;
    if (bytes.size() < cut.length) return cut;
    cut.state = AduCut::State::Whole;
    cut.transaction = Word(bytes, 0);
    cut.unit = bytes[6];
    cut.pdu = bytes.subspan(kMbapHeaderLen, length - 1);
    return cut;
}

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
        const AduCut cut = CutAdu(rest);
        if (cut.state == AduCut::State::Broken) {
            search.state = ReplySearch::State::Broken;
            return search;
        }
        if (cut.state == AduCut::State::More) {
            search.begun = rest.size();
            // Until the header is complete the expected RTU length stands in: less address and CRC
            // it is the PDU's. With 4 bytes here and 9 expected, 7 - 4 + 9 - 3 leaves 9 to come.
            search.missing = cut.length != 0 ? cut.length - rest.size()
                                             : kMbapHeaderLen - rest.size() + expected.length - 3;
            return search;
        }
        if (cut.transaction == transaction) {
            search.state = ReplySearch::State::Whole;
            search.reply = RtuFormOf(cut.unit, cut.pdu);
            search.end = at + cut.length;
            return search;
        }
        at += cut.length;  // an earlier request's late reply
    }
}

}  // namespace qh
