// What a family of actions acts through while its view is mounted: the view
// attaches its hooks, and the family's actions can run only while they are
// there.
export interface MountPoint<H> {
  // The hooks of the mounted view, or null while none is mounted.
  hooks(): H | null;
  // Attaches the hooks; the returned function takes them away again.
  attach(hooks: H): () => void;
}

export function mountPoint<H>(): MountPoint<H> {
  let current: H | null = null;
  return {
    hooks: () => current,
    attach: (hooks) => {
      current = hooks;
      return () => {
        if (current === hooks) current = null;
      };
    },
  };
}
