#pragma once
// Places a file's bytes in the program's read-only data with the assembler's .incbin, so a build neither
// turns a file into C++ source nor copies it at start-up. The build must list the file as a dependency
// of the object that embeds it.
//
//     TQ_EMBED_FILE(my_blob, "/absolute/path/file.json");
//     extern "C" const char my_blob_begin[];
//     extern "C" const unsigned long long my_blob_size;

// One blob aligned to 16 bytes with a begin label and a 64-bit size beside it, in a read-only section of its
// own: an ELF section on Linux; on Windows a COFF one ("dr": data, read-only), where the assembler has no
// section stack, so the blob is followed by a return to the code section (the compiler writes these
// top-level statements before any code or data of its own and names its sections itself afterwards).
#if defined(_WIN32)
#define TQ_EMBED_SECTION_BEGIN(symbol) ".section .rdata$" #symbol ", \"dr\"\n"
#define TQ_EMBED_SECTION_END ".text\n"
#else
#define TQ_EMBED_SECTION_BEGIN(symbol) ".pushsection .rodata." #symbol ", \"a\", @progbits\n"
#define TQ_EMBED_SECTION_END ".popsection\n"
#endif

#define TQ_EMBED_FILE(symbol, path)                  \
    __asm__(TQ_EMBED_SECTION_BEGIN(                  \
        symbol) ".balign 16\n"                       \
                ".globl " #symbol "_begin\n" #symbol \
                "_begin:\n"                          \
                ".incbin \"" path "\"\n" #symbol     \
                "_end:\n"                            \
                ".balign 8\n"                        \
                ".globl " #symbol "_size\n" #symbol  \
                "_size:\n"                           \
                ".quad " #symbol "_end - " #symbol "_begin\n" TQ_EMBED_SECTION_END)
