#pragma once
// Places a file's bytes in the program's read-only data with the assembler's .incbin, so a build neither
// turns a file into C++ source nor copies it at start-up. The build must list the file as a dependency
// of the object that embeds it.
//
//     TQ_EMBED_FILE(my_blob, "/absolute/path/file.json");
//     extern "C" const char my_blob_begin[];
//     extern "C" const unsigned long long my_blob_size;

// One blob aligned to 16 bytes with a begin label and a 64-bit size beside it.
#define TQ_EMBED_FILE(symbol, path)              \
    __asm__(".pushsection .rodata." #symbol      \
            ", \"a\", @progbits\n"               \
            ".balign 16\n"                       \
            ".globl " #symbol "_begin\n" #symbol \
            "_begin:\n"                          \
            ".incbin \"" path "\"\n" #symbol     \
            "_end:\n"                            \
            ".balign 8\n"                        \
            ".globl " #symbol "_size\n" #symbol  \
            "_size:\n"                           \
            ".quad " #symbol "_end - " #symbol   \
            "_begin\n"                           \
            ".popsection\n")
