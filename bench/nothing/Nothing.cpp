// A static program that does nothing: the floor under every whole-process
// benchmark, what starting and ending a process costs here.
int main() {
  return 0;
}
