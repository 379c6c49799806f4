/*
 * Turns the pipeline's chunks into a stream of single rows, adding up skipped lines and converting
 * their numbers from chunk to whole log.
 */
#include "poll/csv_log_reader.h"

#include <algorithm>
#include <thread>

#include "poll/csv_log_pipeline.h"

namespace qh {

static_assert(CsvLogReader::kMaxLineLength == kMaxLogLineLength);
static_assert(CsvLogReader::kSkippedLinesKept == kSkippedLinesKept);

unsigned CsvReadPlan::DefaultWorkers()
{
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores == 1)
        return 0;  // a thread beside the caller would only take turns with it
    // An unknown core count is reported as 0 and gives 2 workers; 16 cores give 8.
    return std::clamp(cores, 2u, 8u);
}

CsvLogReader::CsvLogReader(std::istream& in, CsvReadPlan plan)
    : pipeline_(std::make_unique<LogChunkPipeline>(in, plan.chunkBytes, plan.workers))
{
}

CsvLogReader::~CsvLogReader() = default;

bool CsvLogReader::Next(LogRow& row)
{
    while (!chunk_ || nextInChunk_ == chunk_->rows.size()) {
        // Must precede the pipeline call, which ends the old chunk's validity.
        if (chunk_)
            linesBefore_ += chunk_->lines;
        chunk_ = pipeline_->Next();
        nextInChunk_ = 0;
        if (!chunk_)
            return false;
        skipped_ += chunk_->skipped;
        for (const long line : chunk_->firstSkipped) {
            if (firstSkipped_.size() < kSkippedLinesKept)
                firstSkipped_.push_back(linesBefore_ + line);
        }
    }
    row = chunk_->rows[nextInChunk_++];
    ++rows_;
    return true;
}

}  // namespace qh
