// For component tests: counts the commits of every React root, those of the
// canvas library's renderer included (a Profiler sees only its own root). It
// stands in for the developer tools' hook, so it must be imported before React.
const counted = { commits: 0 };

const hook = {
  supportsFiber: true,
  isDisabled: false,
  renderers: new Map<number, unknown>(),
  inject(renderer: unknown) {
    const id = hook.renderers.size + 1;
    hook.renderers.set(id, renderer);
    return id;
  },
  onCommitFiberRoot() {
    counted.commits += 1;
  },
  onCommitFiberUnmount() {},
  onPostCommitFiberRoot() {},
  onScheduleFiberRoot() {},
  checkDCE() {},
};
(globalThis as { __REACT_DEVTOOLS_GLOBAL_HOOK__?: unknown }).__REACT_DEVTOOLS_GLOBAL_HOOK__ = hook;

// Commits of any root since the module was loaded.
export const reactCommits = () => counted.commits;
