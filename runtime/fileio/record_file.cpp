/*
 * Writes records to a file behind a table of function pointers. openRecordFile creates the file
 * and hands out the table inside a new RecordFile; the caller then goes through writeThunk and
 * closeThunk, which find the object again from the table's address. A write copies the data into
 * UTF-16 units, encodes them, adds the record end and passes the line to the OutputFile. The close
 * ends the object's life, so the handle must not be used after it, whatever status comes back.
 */
#include "runtime/fileio/record_file.h"

#include <cstring>
#include <new>
#include <optional>

#include "runtime/fileio/file_status.h"
#include "runtime/fileio/output_file.h"
#include "runtime/kernel/utf.h"

namespace qxfile {
namespace {

// Turns a record into the session's bytes, through the kernel's transcoder
// when the session is not UTF-8.
class RecordEncoder {
public:
    // transcoder_ stays null for UTF-8, without a service or when no encoder could be made; encode
    // takes that null as its sign to write UTF-8.
    RecordEncoder(const SessionEncoding& session, QxContext* context) {
        if (session.service && session.encoding != kEncodingUtf8) {
            transcoder_ = session.service->createEncoder(session.service, session.encoding, 0, context);
            // Without a converter the records are still kept, in UTF-8.
            if (transcoder_) {
                service_ = session.service;
                encoding_ = session.encoding;
            }
        }
    }
    ~RecordEncoder() {
        if (transcoder_) transcoder_->release(transcoder_);
    }
    // A copy would release the same transcoder a second time.
    RecordEncoder(const RecordEncoder&) = delete;
    RecordEncoder& operator=(const RecordEncoder&) = delete;

    // Gives nothing when the service cannot size the record or the transcoder cannot convert it;
    // an empty string is a valid result, not a failure.
    std::optional<std::string> encode(std::u16string_view record) const {
        if (!transcoder_) return qxrt::utf16ToUtf8(record);
        // The service counts in bytes: the 3 units of "run" are 6.
        const auto bytes = static_cast<std::int64_t>(record.size() * sizeof(char16_t));
        std::int64_t needed = 0;
        if (service_->getConvertedSize(service_, kEncodingUtf16, record.data(), bytes, encoding_, &needed) != 0) {
            return std::nullopt;
        }
        std::string out(static_cast<std::size_t>(needed), '\0');
        std::int64_t written = 0;
        if (transcoder_->convert(transcoder_, record.data(), bytes, out.data(), needed, &written, 0) != 0) {
            return std::nullopt;
        }
        // Cuts the buffer from the size asked for to the bytes really written, so that no filler
        // NULs reach the file.
        out.resize(static_cast<std::size_t>(written));
        return out;
    }

private:
    QxTranscoder* transcoder_ = nullptr;
    QxLocaleService* service_ = nullptr;
    std::int32_t encoding_ = kEncodingUtf8;
};

class RecordFile;

// The reason given for a record that the session's encoding cannot hold.
constexpr std::u16string_view kUnencodable = u"Invalid or incomplete multibyte or wide character";

// table must stay the first member: from() casts the address of the table back to the HandleTable
// around it.
struct HandleTable {
    QxFileHandle table;
    RecordFile* self;
};

// Lives on the heap and is deleted by its own closeThunk; a handle that is not closed keeps the
// file and the transcoder.
class RecordFile {
public:
    // The context is kept as a bare pointer for later failures, so it must outlive the file.
    RecordFile(OutputFile file, std::u16string path, QxContext* context, const SessionEncoding& session)
        : file_(std::move(file)), path_(std::move(path)), context_(context), encoder_(session, context) {
        api_.table = {sizeof(QxFileHandle), &writeThunk, &closeThunk};
        api_.self = this;
    }
    QxFileHandle* api() { return &api_.table; }

private:
    static RecordFile* from(QxFileHandle* handle) {
        return handle ? reinterpret_cast<HandleTable*>(handle)->self : nullptr;
    }
    // The call's context where it gives one, else the one the file was opened with.
    QxContext* contextFor(QxFileCallContext* call) const {
        QxContext* context = contextOf(call);
        return context ? context : context_;
    }

    StatusCode writeRecord(std::u16string_view record, QxContext* context) {
        auto line = encoder_.encode(record);
        if (!line) return recordFailure(context, qx::kFileIoError, path_, kUnencodable);
        // Added after the encoding, so record and line end go to the file in one write.
        line->append(kRecordEnd);
        if (!file_.write(*line)) return recordSystemFailure(context, lastSystemError(), path_);
        return 0;
    }

    static StatusCode writeThunk(QxFileHandle* handle, const void* data, std::int64_t bytes, std::int64_t,
                                 std::int64_t, QxFileCallContext* call) {
        RecordFile* self = from(handle);
        // Null data with a count of 0 passes and gives a blank line. A negative count is refused
        // before the cast to an unsigned size.
        if (!self || (!data && bytes > 0) || bytes < 0) return qx::kMissingObject;
        try {
            // The data need not be aligned for char16_t; an odd last byte is no unit.
            std::u16string record(static_cast<std::size_t>(bytes) / sizeof(char16_t), u'\0');
            // Copies whole units: 7 bytes make 3 units, and the last byte is left out.
            if (!record.empty()) std::memcpy(record.data(), data, record.size() * sizeof(char16_t));
            return self->writeRecord(record, self->contextFor(call));
        } catch (const std::bad_alloc&) {
            return qx::kOutOfMemory;
        }
    }

    static StatusCode closeThunk(QxFileHandle* handle, QxFileCallContext* call) {
        RecordFile* self = from(handle);
        if (!self) return qx::kMissingObject;
        StatusCode status = 0;
        // The failure is recorded before the delete, as the path and the fallback context belong
        // to the object.
        if (!self->file_.close()) status = recordSystemFailure(self->contextFor(call), lastSystemError(), self->path_);
        delete self;
        return status;
    }

    HandleTable api_{};
    OutputFile file_;
    std::u16string path_;
    QxContext* context_;
    RecordEncoder encoder_;
};

}  // namespace

// The service is taken over only once it has told its encoding; otherwise the defaults stand and
// the records are written in UTF-8.
SessionEncoding sessionEncodingOf(QxKernel* kernel) {
    SessionEncoding session;
    QxLocaleService* service = kernel ? kernel->localeService : nullptr;
    std::int32_t encoding = kEncodingUtf8;
    if (service && service->getSessionEncoding(service, &encoding) == 0) {
        session.service = service;
        session.encoding = encoding;
    }
    return session;
}

QxFileHandle* openRecordFile(QxContext* context, const std::u16string& path, const std::string& native,
                             const SessionEncoding& encoding, StatusCode* status) {
    OutputFile opened = OutputFile::create(native);
    if (!opened.isOpen()) {
        *status = recordSystemFailure(context, lastSystemError(), path);
        return nullptr;
    }
    auto* file = new RecordFile(std::move(opened), path, context, encoding);
    *status = 0;
    // The caller holds the table alone and gives the whole object back through its close entry.
    return file->api();
}

}  // namespace qxfile
