// ReportRun: one pass of a report over its view, in slices. Each slice reads
// the next records of the primary file in the view's order into the
// context's buffers, fetches the joined records, applies the filter, runs the
// per-record step and prints the record's bands (the break's group header
// before a group's first record, its footer after the last, with that
// record's values). The run reads the first record of each of the
// definition's firstRecordOf files itself and the calling context's buffers
// for every other file; the buffers it fills are given back as they were when
// the run ends. Windows and the headless PDF writer drive it.
// One context, GUI thread.
#pragma once

#include "dictionary/data_context.h"
#include "framework/report/page_builder.h"
#include "framework/report/report_definition.h"
#include "framework/report/view_filter.h"

#include <memory>
#include <optional>
#include <vector>

namespace corvell {

class ReportRun {
public:
    enum class State {
        Ready,      // made; start() not yet called
        Reading,    // records remain
        Done,       // the view is exhausted and at least one record printed: pages are ready
        NoRecords,  // the view is exhausted and no record passed ("No Records" shown)
        Failed,     // a file error or a faulty definition, reported; no pages
        Cancelled,  // stopped by cancel(); no pages
    };

    // requires: `data` and `definition` outlive the run; the files of the
    // definition are open in `data` from start() to the end of the run.
    ReportRun(DataContext& data, const ReportDefinition& definition);
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    // Resolves the view, the filter and the layout and counts the records.
    // A faulty definition raises "View Open Error" and fails the run.
    State start();
    // Reads at most `records` more records of the primary file. At the end of
    // the view it closes the last page, or raises "No Records" when nothing
    // passed. A file error is reported by the standard message and fails the run.
    State step(int records);
    // Stops reading; the buffers are given back and no page is kept.
    void cancel();
    State state() const { return state_; }

    long long read() const { return read_; }            // records of the primary file read so far
    long long total() const { return total_; }          // records it held when the run started
    long long processed() const { return processed_; }  // records that passed the filter
    // The document's name from its first printed record; the procedure's name
    // until then, or when the definition names none.
    const QString& documentName() const { return documentName_; }
    // Whole per cent of the records read, 0 to 100.
    int percent() const;

    // The pages, once the run is Done; empty afterwards.
    ReportPages takePages();

private:
    bool failDefinition(const QString& why);
    bool fail(FileManager& file, const Status& status);
    bool join(size_t index);
    bool process();
    void finishReading();
    // Runs `print` with the last processed record back in the buffers.
    template <class F>
    void withLastRecord(F print);
    void giveBuffersBack();

    DataContext& data_;
    const ReportDefinition& def_;
    ReportValues values_;
    std::optional<ViewFilter> filter_;
    bool filterNeedsJoins_ = false;
    std::unique_ptr<PageBuilder> builder_;
    std::optional<ReportValues::Ref> break_;
    FileManager* primary_ = nullptr;
    int order_ = -1;
    std::optional<KeyPosition> position_;

    struct JoinPlan {
        FileManager* file = nullptr;
        int key = -1;
        std::vector<int> targets;                 // key component fields of the joined file
        std::vector<ReportValues::Ref> sources;   // what supplies each
        std::vector<QVariant> last;               // the values of the last fetch
        bool fetched = false;
    };
    std::vector<JoinPlan> joins_;
    std::vector<RecordBuffer*> viewBuffers_;      // primary first, then the joins
    std::vector<RecordBuffer> callerBuffers_;     // the same, as the caller left them
    std::vector<RecordBuffer*> firstBuffers_;     // the buffers of firstRecordOf, holding their first records
    std::vector<RecordBuffer> firstCallerBuffers_;  // the same, as the caller left them
    bool buffersOut_ = false;                     // the view's buffers hold the run's records

    // The last printed record, for the group footer that a new group's first record closes.
    std::vector<RecordBuffer> lastRecord_;
    std::vector<QString> lastLocals_;
    bool groupOpen_ = false;
    QString groupKey_;

    State state_ = State::Ready;
    long long read_ = 0;
    long long total_ = 0;
    long long processed_ = 0;
    ReportPages pages_;
    QString documentName_;
};

}  // namespace corvell
