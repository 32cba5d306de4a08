// Placeholder so that a folder without sources still yields a library.
namespace {
[[maybe_unused]] int morvu_empty_library;
}
