// Removed once the cipher sources land.
namespace tavo { int cryptoPlaceholder() { return 0; } }
