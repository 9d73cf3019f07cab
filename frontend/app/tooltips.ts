// One page tooltip for every `title`: titles move to `data-tip` as soon as
// the pointer reaches them, so the browser never shows its own tip.

const TIP_DELAY_MS = 350;
const EDGE_MARGIN = 12;
const GAP = 7;

export interface Tip {
  text: string;
  x: number;
  y: number;
  up: boolean;
}

/** @internal Read by tests. */
export function placeTip(
  text: string,
  r: Pick<DOMRect, 'left' | 'top' | 'bottom' | 'width'>,
  viewW: number,
  viewH: number,
): Tip {
  const up = r.bottom + 40 > viewH;
  const centre = r.left + r.width / 2;
  return {
    text,
    x: Math.min(Math.max(centre, EDGE_MARGIN), viewW - EDGE_MARGIN),
    y: up ? r.top - GAP : r.bottom + GAP,
    up,
  };
}

// The centre of a tip of this width, moved so that the whole tip stays
// inside the window (centred when it is wider than the window allows).
export function keepTipInside(x: number, width: number, viewW: number): number {
  const lo = EDGE_MARGIN + width / 2;
  const hi = viewW - EDGE_MARGIN - width / 2;
  return lo > hi ? viewW / 2 : Math.min(Math.max(x, lo), hi);
}

function tipOwner(target: EventTarget | null): HTMLElement | null {
  let el = target instanceof Element ? target : null;
  while (el) {
    if (el instanceof HTMLElement || el instanceof SVGElement) {
      if (el.hasAttribute('title') || el.hasAttribute('data-tip')) return el as HTMLElement;
    }
    el = el.parentElement;
  }
  return null;
}

export function installTooltips(show: (tip: Tip | null) => void, target: Window = window): () => void {
  let current: HTMLElement | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const hide = () => {
    cancel();
    current = null;
    show(null);
  };
  const onOver = (e: Event) => {
    const el = tipOwner(e.target);
    if (!el) return hide();
    const title = el.getAttribute('title');
    if (title !== null) {
      el.setAttribute('data-tip', title);
      if (!el.hasAttribute('aria-label')) el.setAttribute('aria-label', title);
      el.removeAttribute('title');
    }
    const text = el.getAttribute('data-tip');
    if (!text || el === current) return;
    cancel();
    show(null);
    current = el;
    timer = setTimeout(() => {
      timer = null;
      if (!el.isConnected || current !== el) return;
      show(
        placeTip(
          el.getAttribute('data-tip') ?? text,
          el.getBoundingClientRect(),
          target.innerWidth,
          target.innerHeight,
        ),
      );
    }, TIP_DELAY_MS);
  };
  target.addEventListener('mouseover', onOver);
  for (const type of ['mousedown', 'wheel', 'scroll', 'keydown']) target.addEventListener(type, hide, true);
  return () => {
    cancel();
    target.removeEventListener('mouseover', onOver);
    for (const type of ['mousedown', 'wheel', 'scroll', 'keydown']) target.removeEventListener(type, hide, true);
  };
}
