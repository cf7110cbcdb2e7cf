/*
 * Registers a GObject subclass of GMimeStream whose methods share one buffer per stream. A writer
 * gathers bytes in it until a block is full and writeHeld hands them to the descriptor; a reader
 * has fillBuffer load it and readFrom hand it out. The reads flag fixes the direction when the
 * stream is made. Bytes still gathered reach the file only through a flush or close, so one of
 * them must come before the last reference is dropped.
 */
#include "block_writer.h"

#include "write_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

struct BlockWriter {
    GMimeStream parent;
    int fd;
    bool ownsFd;
    bool reads;   // a reader of the file from its start; else a writer
    bool failed;  // a write failed: what follows cannot land where it belongs
    char* buffer;
    // Bytes in the buffer: gathered but not yet written for a writer, loaded from the file for a
    // reader.
    size_t held;
    size_t taken;     // a reader's bytes of the buffer already read
    bool atFileEnd;   // a reader found the end of the file
};

struct BlockWriterClass {
    GMimeStreamClass parentClass;
};

GType blockWriterType();

BlockWriter* writerOf(GMimeStream* stream) {
    return G_TYPE_CHECK_INSTANCE_CAST(stream, blockWriterType(), BlockWriter);
}

// Empties the buffer even when the write fails, and gives -1 from then on. A small write may
// succeed while it is only gathered; its failure then shows at the next full block, flush or
// close.
int writeHeld(BlockWriter* writer) {
    if (writer->failed || writer->fd < 0) return -1;
    if (writer->held > 0 && !files::writeAll(writer->fd, writer->buffer, writer->held)) writer->failed = true;
    writer->held = 0;
    return writer->failed ? -1 : 0;
}

ssize_t writeTo(GMimeStream* stream, const char* data, size_t size) {
    BlockWriter* writer = writerOf(stream);
    if (writer->reads) {
        errno = EBADF;
        return -1;
    }
    // The loop counts size down, but the position and the result need the whole amount.
    const size_t total = size;
    while (size > 0) {
        // Only with an empty buffer, as bytes gathered earlier must reach the file first.
        if (writer->held == 0 && size >= simplemapi::blockWriterSize) {
            // A piece at least a block long goes out as it is.
            if (writer->fd < 0 || writer->failed || !files::writeAll(writer->fd, data, size)) {
                writer->failed = true;
                return -1;
            }
            break;
        }
        // Tops the block up before it is written. With 10 bytes held, a write of one block plus 5
        // bytes first takes a block less 10, writes the full block and then holds the last 15.
        size_t taken = std::min(size, simplemapi::blockWriterSize - writer->held);
        std::copy(data, data + taken, writer->buffer + writer->held);
        writer->held += taken;
        data += taken;
        size -= taken;
        if (writer->held == simplemapi::blockWriterSize && writeHeld(writer) != 0) return -1;
    }
    stream->position += static_cast<gint64>(total);
    return static_cast<ssize_t>(total);
}

int flushStream(GMimeStream* stream) {
    BlockWriter* writer = writerOf(stream);
    return writer->reads ? 0 : writeHeld(writer);
}

// The descriptor is given up even when the last write failed, and the result still tells of that
// failure. A second close finds fd at -1 and gives 0.
int closeStream(GMimeStream* stream) {
    BlockWriter* writer = writerOf(stream);
    if (writer->fd < 0) return 0;
    int result = writer->reads ? 0 : writeHeld(writer);
    if (writer->ownsFd && ::close(writer->fd) != 0) result = -1;
    writer->fd = -1;
    return result;
}

// A reader fills its buffer from the file at the stream's place, without seeking.
bool fillBuffer(BlockWriter* reader, gint64 position) {
    ssize_t got;
    // pread leaves the descriptor's own offset alone, so the stream's position decides what is
    // read. A call interrupted by a signal is repeated.
    do got = ::pread(reader->fd, reader->buffer, simplemapi::blockWriterSize, static_cast<off_t>(position));
    while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    reader->held = static_cast<size_t>(got);
    reader->taken = 0;
    // Only a read of 0 bytes marks the end; a short block does not.
    reader->atFileEnd = got == 0;
    return true;
}

ssize_t readFrom(GMimeStream* stream, char* data, size_t size) {
    BlockWriter* reader = writerOf(stream);
    if (!reader->reads || reader->fd < 0) {
        errno = EBADF;
        return -1;
    }
    // Refills only when the buffer is used up, so one call may give fewer bytes than asked for,
    // and gives 0 at the end of the file.
    if (reader->taken == reader->held && !fillBuffer(reader, stream->position)) return -1;
    size_t given = std::min(size, reader->held - reader->taken);
    std::copy(reader->buffer + reader->taken, reader->buffer + reader->taken + given, data);
    reader->taken += given;
    stream->position += static_cast<gint64>(given);
    return static_cast<ssize_t>(given);
}

// Handing out the last byte is not enough: this turns true only after a further read has found
// nothing.
gboolean atEnd(GMimeStream* stream) {
    BlockWriter* reader = writerOf(stream);
    return reader->reads && reader->atFileEnd && reader->taken == reader->held;
}

// A reader goes anywhere from the file's start; a writer stays where it is, as it writes
// forward.
gint64 seekStream(GMimeStream* stream, gint64 offset, GMimeSeekWhence whence) {
    BlockWriter* writer = writerOf(stream);
    // A seek from the end becomes -1 and is refused, like any target before the start. A writer
    // succeeds only when the target is where it already stands, so its reset works only at
    // position 0.
    gint64 wanted = whence == GMIME_STREAM_SEEK_SET ? offset
                    : whence == GMIME_STREAM_SEEK_CUR ? stream->position + offset
                                                      : -1;
    if (wanted == stream->position) return wanted;
    if (!writer->reads || wanted < 0) return -1;
    // Dropping the block makes the next read load from the new position, even if the target lay
    // inside the old block.
    writer->held = writer->taken = 0;
    writer->atFileEnd = false;
    stream->position = wanted;
    return wanted;
}

int resetStream(GMimeStream* stream) { return seekStream(stream, 0, GMIME_STREAM_SEEK_SET) == 0 ? 0 : -1; }

gint64 tellStream(GMimeStream* stream) { return stream->position; }

gint64 unknownLength(GMimeStream*) { return -1; }

GMimeStream* noSubstream(GMimeStream*, gint64, gint64) { return nullptr; }

// Closes an owned descriptor that closeStream has not closed; gathered bytes are not written here.
// The parent class is found through the object's own class, which is right only while no type
// derives from this one.
void finalizeWriter(GObject* object) {
    BlockWriter* writer = writerOf(GMIME_STREAM(object));
    if (writer->ownsFd && writer->fd >= 0) ::close(writer->fd);
    delete[] writer->buffer;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void initWriterClass(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = finalizeWriter;
    auto* streamClass = static_cast<GMimeStreamClass*>(klass);
    streamClass->read = readFrom;
    streamClass->write = writeTo;
    streamClass->flush = flushStream;
    streamClass->close = closeStream;
    streamClass->eos = atEnd;
    streamClass->reset = resetStream;
    streamClass->seek = seekStream;
    streamClass->tell = tellStream;
    streamClass->length = unknownLength;
    streamClass->substream = noSubstream;
}

GType blockWriterType() {
    // The static local registers the type once, even with several threads, as GObject refuses a
    // name it already knows.
    static const GType type = g_type_register_static_simple(
        GMIME_TYPE_STREAM, "OstrelleBlockWriter", sizeof(BlockWriterClass), initWriterClass, sizeof(BlockWriter),
        nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

namespace simplemapi {

namespace {

GObjectPtr<GMimeStream> blockStream(int fd, bool ownsFd, bool reads) {
    ensureGMime();
    // Taken before the object exists, so that a failure to get it is an exception.
    auto buffer = std::make_unique<char[]>(blockWriterSize);
    auto* stream = static_cast<GMimeStream*>(g_object_new(blockWriterType(), nullptr));
    // Positions count from 0 whatever offset fd has, and the end of -1 sets no bound.
    g_mime_stream_construct(stream, 0, -1);
    BlockWriter* writer = writerOf(stream);
    writer->fd = fd;
    writer->ownsFd = ownsFd;
    writer->reads = reads;
    writer->failed = false;
    // From here on the object owns the buffer, and finalizeWriter frees it.
    writer->buffer = buffer.release();
    writer->held = 0;
    writer->taken = 0;
    writer->atFileEnd = false;
    return GObjectPtr<GMimeStream>(stream);
}

}  // namespace

GObjectPtr<GMimeStream> blockWriter(int fd, bool ownsFd) { return blockStream(fd, ownsFd, false); }

GObjectPtr<GMimeStream> blockReader(int fd) { return blockStream(fd, false, true); }

}  // namespace simplemapi
