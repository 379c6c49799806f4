#pragma once
// The words a failed exchange is reported in.

#include <QString>

#include "line/transaction.h"

namespace qh {

// The outcome's name, and for an exception its code: "exception 02 (illegal
// data address)".
QString OutcomeText(const ExchangeResult& result);

// One sentence for stderr: "no reply from device 1 within 118 ms (2 attempts)",
// "bad reply from device 1: bad_crc", ...
QString FailureText(const ExchangeResult& result, int device, int timeoutMs);

}  // namespace qh
