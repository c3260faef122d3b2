/*
 * Runs one report pass as a state machine. start() turns the definition into join plans, a
 * compiled filter, a page builder and an optional break field, saves the caller's buffers and
 * loads the firstRecordOf records. step() then reads primary records in pages of kPageRows and
 * hands each one to process(), which filters, joins, runs the per-record step and prints bands,
 * keeping a copy of the record for later footers. finishReading(), fail(), failDefinition() and
 * cancel() each end the run and call giveBuffersBack(), which restores the caller's buffers only
 * once.
 */
#include "framework/report/report_run.h"

#include "framework/core/message_table.h"
#include "dictionary/file_manager.h"

#include <algorithm>

namespace corvell {

namespace {

// Records asked of the storage at once; a slice reads several such pages.
constexpr int kPageRows = 100;

}  // namespace

// documentName_ starts as the procedure's name until a first processed record names the document.
ReportRun::ReportRun(DataContext& data, const ReportDefinition& definition)
    : data_(data), def_(definition), values_(data, definition.locals), documentName_(definition.procedure)
{
}

// A run destroyed mid-read still restores the caller's buffers; if they were already given back,
// this does nothing.
ReportRun::~ReportRun() { giveBuffersBack(); }

bool ReportRun::failDefinition(const QString& why)
{
    ErrorContext& e = data_.messages().errorContext();
    // The error context is reset so that fields left by an earlier error do not show in this
    // message.
    e = ErrorContext{};
    e.errorText = why;
    e.file = def_.view.primary;
    data_.messages().raise(msg::ViewOpenError);
    state_ = State::Failed;
    giveBuffersBack();
    return false;
}

bool ReportRun::fail(FileManager& file, const Status& status)
{
    file.report(msg::RetrievalError, status);
    state_ = State::Failed;
    giveBuffersBack();
    return false;
}

ReportRun::State ReportRun::start()
{
    // Calling start() again after the first call only returns the current state.
    if (state_ != State::Ready)
        return state_;
    const ReportView& view = def_.view;
    // Every file is checked in the catalog before data_.file() is asked for any of them.
    for (const QString& label : def_.files())
        if (!data_.catalog().find(label)) {
            failDefinition(QStringLiteral("no file is called %1").arg(label));
            return state_;
        }
    primary_ = &data_.file(view.primary);
    // An empty order leaves order_ at -1, which reads the file in record order.
    if (!view.order.isEmpty()) {
        order_ = primary_->layout().keyIndex(view.order);
        if (order_ < 0) {
            failDefinition(QStringLiteral("%1 has no key %2").arg(view.primary, view.order));
            return state_;
        }
    }
    viewBuffers_.push_back(&primary_->buffer());
    for (const ViewJoin& j : view.joins) {
        JoinPlan plan;
        plan.file = &data_.file(j.file);
        const RecordLayout& layout = plan.file->layout();
        plan.key = layout.keyIndex(j.key);
        // The join must name a key of the file and supply between one and all of its leading
        // components. For example, one `from` field against a two-component key matches on the
        // first component only.
        if (plan.key < 0 || j.from.isEmpty() || j.from.size() > layout.decl().keys[plan.key].components.size()) {
            failDefinition(QStringLiteral("%1 cannot be joined through %2").arg(j.file, j.key));
            return state_;
        }
        for (int c = 0; c < j.from.size(); ++c) {
            plan.targets.push_back(layout.fieldIndex(layout.decl().keys[plan.key].components[c]));
            // Sources resolve through values_, so a join may use a local or a field of the primary
            // file or of a file joined before it.
            const std::optional<ReportValues::Ref> source = values_.find(j.from[c]);
            if (!source) {
                failDefinition(QStringLiteral("no file has the field %1").arg(j.from[c]));
                return state_;
            }
            plan.sources.push_back(*source);
        }
        joins_.push_back(std::move(plan));
        viewBuffers_.push_back(&joins_.back().file->buffer());
    }
    QString why;
    filter_ = ViewFilter::compile(view.filter, values_, &why);
    if (!filter_) {
        failDefinition(QStringLiteral("the filter %1: %2").arg(view.filter, why));
        return state_;
    }
    // If the filter names any joined file, it must wait until the joins are fetched. Otherwise
    // process() tests it first, so rejected records fetch nothing.
    for (const ViewJoin& j : view.joins)
        filterNeedsJoins_ = filterNeedsJoins_ || filter_->files().contains(j.file, Qt::CaseInsensitive);
    builder_ = PageBuilder::make(def_.layout, values_, &why);
    if (!builder_) {
        failDefinition(why);
        return state_;
    }
    if (!def_.layout.breakOn.isEmpty()) {
        break_ = values_.find(def_.layout.breakOn);
        if (!break_) {
            failDefinition(QStringLiteral("the break on %1, which is no field or local value").arg(def_.layout.breakOn));
            return state_;
        }
    }
    // lastRecord_ gets one copy per view buffer, so withLastRecord can swap index for index.
    for (RecordBuffer* b : viewBuffers_) {
        callerBuffers_.push_back(*b);
        lastRecord_.push_back(*b);
    }
    for (const QString& label : def_.firstRecordOf) {
        RecordBuffer& b = data_.buffer(label);
        firstBuffers_.push_back(&b);
        firstCallerBuffers_.push_back(b);
    }
    // From here on giveBuffersBack() restores the buffers. Failures before this point only change
    // the state, because nothing was replaced yet.
    buffersOut_ = true;

    Status s;
    StorageConnection* connection = data_.connection(&s);
    // total_ is the count taken now; it is the denominator of percent().
    if (!connection || !(s = connection->count(primary_->layout(), &total_)).ok()) {
        fail(*primary_, s);
        return state_;
    }
    for (size_t i = 0; i < firstBuffers_.size(); ++i) {
        FileManager& file = data_.file(def_.firstRecordOf[qsizetype(i)]);
        std::vector<Row> rows;
        // Key -1, forward, no position and one row: the file's first record in record order. An
        // empty file leaves its buffer cleared.
        s = connection->readPage(file.layout(), -1, Direction::Forward, nullptr, true, 1, &rows);
        if (!s.ok()) {
            fail(file, s);
            return state_;
        }
        if (rows.empty())
            firstBuffers_[i]->clear();
        else
            *firstBuffers_[i] = std::move(rows.front().record);
    }
    state_ = State::Reading;
    return state_;
}

ReportRun::State ReportRun::step(int records)
{
    if (state_ != State::Reading)
        return state_;
    // A count of zero or less is read as 1, so every step makes progress.
    int left = std::max(records, 1);
    std::vector<Row> rows;
    while (left > 0) {
        // For example, step(250) asks for 100, 100, then 50.
        const int asked = std::min(left, kPageRows);
        // position_ is empty only before the first read, so the first read starts at the beginning
        // and each later one resumes after the last record read.
        const Status s = primary_->readPage(order_, Direction::Forward, position_ ? &*position_ : nullptr, false,
                                            asked, &rows);
        if (!s.ok()) {
            fail(*primary_, s);
            return state_;
        }
        for (Row& row : rows) {
            // The position is taken before the record is moved into the primary buffer, where the
            // filter, joins and bands read it.
            position_ = keyPosition(row.record, order_, row.ref.id);
            ++read_;
            *viewBuffers_.front() = std::move(row.record);
            // process() returns false only after a join's file error has failed the run.
            if (!process())
                return state_;
        }
        // A short page ends the view. When exactly `asked` records remained, the page is full, and
        // the next step reads zero rows and finishes there.
        if (int(rows.size()) < asked) {
            finishReading();
            return state_;
        }
        left -= asked;
    }
    return state_;
}

bool ReportRun::process()
{
    // A filter that uses no joined file rejects a record before any join is fetched.
    if (!filterNeedsJoins_ && !filter_->passes())
        return true;
    for (size_t i = 0; i < joins_.size(); ++i)
        if (!join(i))
            return false;
    if (filterNeedsJoins_ && !filter_->passes())
        return true;
    ++processed_;
    if (def_.perRecord)
        def_.perRecord(values_);
    // Only the first processed record can name the document; a blank name keeps the procedure's
    // name.
    if (processed_ == 1 && def_.documentName) {
        const QString name = def_.documentName(values_).trimmed();
        if (!name.isEmpty())
            documentName_ = name;
    }
    if (break_) {
        const QString key = values_.text(*break_);
        // With break keys A, A, B, the footer is printed before B's header and shows the second A
        // record's values.
        if (groupOpen_ && key != groupKey_) {
            withLastRecord([this] { builder_->print(PageBuilder::Band::GroupFooter); });
            groupOpen_ = false;
        }
        if (!groupOpen_) {
            builder_->print(PageBuilder::Band::GroupHeader);
            groupOpen_ = true;
            groupKey_ = key;
        }
    }
    builder_->print(PageBuilder::Band::Detail);
    // The snapshot is taken after printing, so it holds the record that the next group change or
    // the end of the run closes.
    for (size_t i = 0; i < viewBuffers_.size(); ++i)
        lastRecord_[i] = *viewBuffers_[i];
    lastLocals_ = values_.locals();
    return true;
}

bool ReportRun::join(size_t index)
{
    JoinPlan& plan = joins_[index];
    std::vector<QVariant> keyValues;
    keyValues.reserve(plan.sources.size());
    for (const ReportValues::Ref& source : plan.sources)
        keyValues.push_back(values_.value(source));
    // Consecutive records of one parent (an invoice's lines) fetch it once.
    if (plan.fetched && keyValues == plan.last)
        return true;
    // A fresh probe buffer holds only the key components, so no other fields of the joined file
    // reach the lookup.
    RecordBuffer& buffer = plan.file->buffer();
    RecordBuffer probe(buffer.layoutPtr());
    for (size_t c = 0; c < plan.targets.size(); ++c) {
        QVariant v = keyValues[c];
        // A parent's number kept as text (ITM:INVNO) finds the parent by that number.
        if (!isText(probe.layout().field(plan.targets[c]).type) && v.metaType().id() == QMetaType::QString)
            v = numberFromText(v.toString());
        (void)probe.setValue(plan.targets[c], v);
    }
    Status s;
    StorageConnection* connection = data_.connection(&s);
    if (!connection)
        return fail(*plan.file, s);
    RecordBuffer found(buffer.layoutPtr());
    RowRef ref;
    s = connection->fetchByKey(plan.file->layout(), plan.key, probe, &found, &ref);
    // NotFound clears the joined buffer rather than failing the run; any other error fails it.
    if (s.is(Status::Kind::NotFound))
        buffer.clear();   // no parent: its fields print blank
    else if (!s.ok())
        return fail(*plan.file, s);
    else
        buffer = std::move(found);
    // The key is remembered even when no parent was found, so later records with the same key keep
    // the cleared buffer without another fetch.
    plan.last = std::move(keyValues);
    plan.fetched = true;
    return true;
}

template <class F>
void ReportRun::withLastRecord(F print)
{
    // Swapping twice restores the current record; the locals are swapped out and back the same
    // way.
    for (size_t i = 0; i < viewBuffers_.size(); ++i)
        std::swap(*viewBuffers_[i], lastRecord_[i]);
    std::vector<QString> current = values_.locals();
    values_.setLocals(lastLocals_);
    print();
    values_.setLocals(std::move(current));
    for (size_t i = 0; i < viewBuffers_.size(); ++i)
        std::swap(*viewBuffers_[i], lastRecord_[i]);
}

void ReportRun::finishReading()
{
    // With nothing processed, no band was printed and no pages are made.
    if (processed_ == 0) {
        state_ = State::NoRecords;
        giveBuffersBack();
        data_.messages().raise(msg::NoRecords);
        return;
    }
    // The last group's footer and the last page's footer show the last record processed.
    withLastRecord([this] {
        if (groupOpen_)
            builder_->print(PageBuilder::Band::GroupFooter);
        pages_ = builder_->finish();
    });
    groupOpen_ = false;
    state_ = State::Done;
    giveBuffersBack();
}

void ReportRun::cancel()
{
    // Pages of a finished run are dropped; buffers already given back are left alone.
    if (state_ == State::Done)
        pages_ = ReportPages{};
    state_ = State::Cancelled;
    giveBuffersBack();
}

int ReportRun::percent() const
{
    if (state_ == State::Done || state_ == State::NoRecords)
        return 100;
    if (total_ <= 0)
        return 0;
    // For example, 37 read of 120 gives 3700 / 120 = 30. Records added after the count could push
    // the figure past 100, so it is capped.
    return int(std::min<long long>(100, read_ * 100 / total_));
}

ReportPages ReportRun::takePages()
{
    ReportPages taken = std::move(pages_);
    // The reset leaves pages_ empty, whatever a moved-from value holds.
    pages_ = ReportPages{};
    return taken;
}

void ReportRun::giveBuffersBack()
{
    // buffersOut_ makes this safe to call from every ending and from the destructor; only the
    // first call restores.
    if (!buffersOut_)
        return;
    for (size_t i = 0; i < viewBuffers_.size(); ++i)
        *viewBuffers_[i] = callerBuffers_[i];
    for (size_t i = 0; i < firstBuffers_.size(); ++i)
        *firstBuffers_[i] = firstCallerBuffers_[i];
    buffersOut_ = false;
}

}  // namespace corvell
