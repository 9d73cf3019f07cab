// Provider hooks: a lower folder that needs a service of a higher one declares
// a hook here, and the frame's wiring module sets them all at start-up. The
// list lets a test of the running page find one left unset.
const hooks = new Map<string, () => boolean>();

export function declareProviderHook(name: string, isSet: () => boolean): void {
  hooks.set(name, isSet);
}

// The declared hooks that nothing has set.
export const unsetProviderHooks = (): string[] => [...hooks].filter(([, isSet]) => !isSet()).map(([name]) => name);

/** @internal The wiring test reads it. */
export const declaredProviderHooks = (): string[] => [...hooks.keys()];
