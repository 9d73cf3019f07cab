// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { ALBUM_SIZES } from '../templates/sizes';
import { translate } from '../shared/translate';
import { testRoot } from '../shared/testRoot';
import { NewAlbumWizard, type ColorInputProps } from './NewAlbumWizard';

const view = testRoot();

// Stands in for the editor's picker: shows its value and sets a fixed colour when clicked.
function FakeColorInput({ value, onChange, title }: ColorInputProps) {
  return (
    <button
      type="button"
      className="fake-colour"
      title={title}
      data-value={value}
      onClick={() => onChange('#123456')}
    />
  );
}

describe('the new-album wizard', () => {
  it('picks the page background and the border colours with the colour input it is given', async () => {
    await view.render(<NewAlbumWizard onClose={() => {}} ColorInput={FakeColorInput} />);
    const container = view.container;
    await act(async () => container.querySelector<HTMLButtonElement>('[data-testid="wizard-continue"]')!.click());
    const inputs = [...container.querySelectorAll<HTMLButtonElement>('.fake-colour')];
    // the background's input keeps its own default title
    expect(inputs.map((i) => i.title)).toEqual(['', translate('Border color')]);
    const background = inputs[0].dataset.value;
    await act(async () => inputs[1].click());
    expect(container.querySelectorAll<HTMLButtonElement>('.fake-colour')[1].dataset.value).toBe('#123456');
    expect(container.querySelectorAll<HTMLButtonElement>('.fake-colour')[0].dataset.value).toBe(background);
    await act(async () => container.querySelectorAll<HTMLButtonElement>('.fake-colour')[0].click());
    expect(container.querySelector('code')!.textContent).toBe('#123456');
  });

  it('opens the custom size fields from the size list and closes them when a listed size is picked', async () => {
    await view.render(<NewAlbumWizard onClose={() => {}} ColorInput={FakeColorInput} />);
    const select = () => view.container.querySelector<HTMLSelectElement>('[data-testid="wizard-size"]')!;
    const pick = (value: string) =>
      act(async () => {
        select().value = value;
        select().dispatchEvent(new Event('change', { bubbles: true }));
      });
    const customEntry = select().options[select().options.length - 1];
    expect(customEntry.textContent).toBe(translate('Custom…'));
    await pick(customEntry.value);
    expect(view.container.querySelector('.custom-grid')).not.toBeNull();
    expect(select().value).toBe(customEntry.value);
    const listed = ALBUM_SIZES[ALBUM_SIZES.length - 1].id;
    await pick(listed);
    expect(view.container.querySelector('.custom-grid')).toBeNull();
    expect(select().value).toBe(listed);
  });
});
