class Base {
  int Value() { return 1; }
  public int Twice() { return Value() * 2; }
};
class Derived isclass Base {
  int Value() { return 21; }
};
class Counter { public int n; };
class Prog {
  int Sum(int n) { int i, s; for (i = 1; i <= n; i++) s = s + i; return s; }
  int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }
  string Build(int n) { string s = ""; int i; for (i = 0; i < n; i++) s = s + i; return s; }
  int Squares(int n) {
    int[] a = new int[n];
    int i;
    for (i = 0; i < n; i++) a[i] = i * i;
    return a[n - 1] + a.size();
  }
  int Pick(int x) {
    switch (x) { case 1: return 10; case 5: return 50; default: return -1; }
    return 0;
  }
  int Virtual() { Base b = new Derived(); return b.Twice(); }
  int Count() { Counter c = new Counter(); c.n++; c.n++; return c.n++; }
  float Half(int x) { return x / 2.0; }
  int Loop(int n) { int i = 0; while (1) { if (++i >= n) break; } return i; }
  string Text(int x) { string s = "v=" + x; s[0] = 'V'; return s + (x > 2) + s[1, 2]; }
  int Run() { return Sum(10) + Fib(7) + Squares(4) + Pick(5) + Virtual() + Count(); }
  void Spin() { while (1) { } }
};
